#include "formats/xlsx/xlsx_reader.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "common/memory_file.h"
#include "common/recording_files.h"
#include "formats/xlsx/xlsx_workbook.h"
#include "formats/xlsx/zip_layout.h"
#include "tests/support/test_contacts.h"

namespace pvx {
namespace {

PosixFile InMemory(const std::string& bytes) {
  PosixFile file(memfd_create("workbook", MFD_CLOEXEC));
  EXPECT_EQ(write(file.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return file;
}

struct ReadBack {
  bool refused = false;
  std::string refusal;
  std::vector<ListedContact> contacts;
  int error = 0;
  std::string malformed;
  std::uint64_t skipped = 0;
  std::vector<std::string> unknown_columns;
};

// Every contact of `workbook`'s sheet `sheet` (the first when empty).
ReadBack ReadAll(const std::string& workbook, std::string_view sheet = "",
                 FileSystem& files = SystemFiles()) {
  const PosixFile file = InMemory(workbook);
  ReadBack back;
  std::unique_ptr<XlsxListReader> reader = OpenXlsxList(files, file, sheet, &back.refusal);
  if (reader == nullptr) {
    back.refused = true;
    return back;
  }
  ListedContact contact;
  while (reader->Next(contact)) back.contacts.push_back(contact);
  back.error = reader->error();
  back.malformed = reader->malformed();
  back.skipped = reader->skipped();
  back.unknown_columns = reader->unknown_columns();
  return back;
}

// The text of a record's column as pvxout writes it, trailing blanks trimmed.
std::string ColumnText(const std::string& record, const ContactColumn& column) {
  std::string text = record.substr(column.field.offset, column.field.width);
  if (text.find_first_not_of(' ') == std::string::npos) return "";
  if (column.field.offset == kPhone.offset) {
    text = text.substr(0, 3) + "-" + text.substr(3, 3) + "-" + text.substr(6);
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Records of what the workbook's cells must escape or convert, and fields
// drawn at random from pieces of such text, some full and some blank.
std::string RoundTripRecords() {
  std::string file = ContactFile({
      {.last_name = "  lead", .first_name = "Ann \"Nan\"", .company = "Smith; Sons \\ Co",
       .notes = "line\r\nnext_x000D_ and _x005F_ & <tag>", .mail_list = "*1",
       .phone = "6175551234", .street = "1 Main St, Apt 2", .city = "Z\x81rich", .state = "MA",
       .zip_code = "02139", .zip4 = "4307"},
      {},
      {.last_name = std::string(20, '\xE9'), .company = std::string(30, 'C'),
       .notes = std::string(60, '_'), .phone = "555 1234", .zip_code = "00001"},
      {.company = "tab\there", .city = "x_x0041_y_x00"},
  });
  std::string accents;
  for (int byte = 0x80; byte <= 0xFF; ++byte) accents += static_cast<char>(byte);
  const std::string pieces[] = {accents,  " ",  ",", "\"", ";", "\\", "\t", "_x000D_",
                                "_x005F_", "&", "<", ">",  "a", "Bb", "*1", "\r\n"};
  std::uint32_t random = 7;
  const auto next = [&random](std::uint32_t below) {
    random = random * 1103515245 + 12345;
    return (random >> 16) % below;
  };
  for (int i = 0; i < 300; ++i) {
    std::string record(kRecordSize, ' ');
    for (const ContactColumn& column : kContactColumns) {
      std::string text;
      for (std::uint32_t n = next(8); n > 0; --n) text += pieces[next(std::size(pieces))];
      if (next(5) == 0) text = std::string(column.field.width, 'W');
      text = text.substr(0, column.field.width);
      // A field never ends in an LF cut from its CR, and pvxout drops a trailing tab.
      while (!text.empty() && (text.back() == '\r' || text.back() == '\t')) text.pop_back();
      record.replace(column.field.offset, text.size(), text);
    }
    file += record;
  }
  return file;
}

TEST(XlsxReaderTest, EveryFieldComesBackFromPvxoutsWorkbook) {
  const std::string records = RoundTripRecords();
  const auto count = static_cast<std::uint32_t>(records.size() / kRecordSize);
  MemoryInput input(records, 1000);
  MemoryOutput out;
  const Conversion conversion = RunShowingProgress(out, [&](ProgressRow& progress) {
    return ConvertXlsx(input, out, count, kDosCodePage, progress, RecordsEnd::kAtCount,
                       XlsxOptions{.one_stream = true});
  });
  ASSERT_EQ(conversion.result.status, ConvertStatus::kComplete);
  const ReadBack back = ReadAll(conversion.output);
  ASSERT_FALSE(back.refused) << back.refusal;
  EXPECT_EQ(back.error, 0);
  EXPECT_EQ(back.malformed, "");
  EXPECT_TRUE(back.unknown_columns.empty());
  std::size_t read = 0;
  for (std::uint32_t number = 0; number < count; ++number) {
    const std::string record = records.substr(number * kRecordSize, kRecordSize);
    bool blank = true;
    for (const ContactColumn& column : kContactColumns) blank = blank && ColumnText(record, column).empty();
    if (blank) continue;
    ASSERT_LT(read, back.contacts.size());
    const ListedContact& contact = back.contacts[read++];
    const std::string row = std::to_string(number + 2);
    SCOPED_TRACE("row " + row);
    EXPECT_EQ(contact.start, "Sheet1!A" + row);
    EXPECT_TRUE(contact.notes.empty());
    for (std::size_t i = 0; i < kContactColumns.size(); ++i) {
      const ContactPart part = MeaningOfColumn(kContactColumns[i].field.name)->part;
      const std::string text = ColumnText(record, kContactColumns[i]);
      EXPECT_EQ(contact.text[part], text) << kContactColumns[i].field.name;
      EXPECT_EQ(contact.where[part],
                text.empty() ? "" : "Sheet1!" + std::string(1, static_cast<char>('A' + i)) + row);
    }
  }
  EXPECT_EQ(read, back.contacts.size());
  EXPECT_EQ(back.skipped, 1u);  // the blank record between two others
}

}  // namespace
}  // namespace pvx
