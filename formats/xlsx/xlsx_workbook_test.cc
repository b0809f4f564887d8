#include "formats/xlsx/xlsx_workbook.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/memory_file.h"
#include "formats/xlsx/zip_parts.h"
#include "tests/support/inflated_parts.h"
#include "tests/support/test_contacts.h"

namespace pvx {
namespace {

// Small chunks, so that a few records fill several.
constexpr std::size_t kChunkRecords = 16;
constexpr XlsxOptions kPlain{.one_stream = true};
constexpr XlsxOptions kThreaded{.workers = 3, .chunk_records = kChunkRecords};
constexpr XlsxOptions kInline{.workers = 0, .chunk_records = kChunkRecords};

// `count` records that differ from each other in their lengths, their
// blank fields and their letters, some of them drawn at random.
std::string VariedContacts(std::size_t count) {
  std::string file;
  std::uint32_t random = 1;
  for (std::size_t i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    for (std::size_t letter = 0; letter < i % 13; ++letter) {
      random = random * 1103515245 + 12345;
      n += static_cast<char>('a' + (random >> 16) % 26);
    }
    file += ContactFile({{.last_name = "Name" + n,
                          .first_name = i % 3 ? "J\x81rgen & Co" : "",
                          .company = std::string(i % 31, 'c'),
                          .notes = i % 5 ? "note <" + n + ">\r\nmore" : "",
                          .phone = i % 2 ? "6175551234" : "",
                          .street = n + " Main St",
                          .city = "Z\x81rich",
                          .state = "MA",
                          .zip_code = "02139"}});
  }
  return file;
}

struct Workbook {
  ConvertResult result;
  std::string bytes;
};

ConvertResult ConvertRecords(MemoryInput& input, MemoryOutput& out, std::uint32_t count,
                             RecordsEnd end, const XlsxOptions& options) {
  return RunShowingProgress(out,
                            [&](ProgressRow& progress) {
                              return ConvertXlsx(input, out, count, kDosCodePage, progress, end,
                                                 options);
                            })
      .result;
}

// Converts every record of `contacts`.
Workbook Convert(const std::string& contacts, const XlsxOptions& options) {
  MemoryInput input(contacts, 1000);
  MemoryOutput out;
  const ConvertResult result =
      ConvertRecords(input, out, static_cast<std::uint32_t>(contacts.size() / kRecordSize),
                     RecordsEnd::kAtCount, options);
  return {result, out.bytes()};
}

// The parts of `archive`, inflated; none when it is no archive as it should be.
std::map<std::string, InflatedPart> Parts(const std::string& archive) {
  std::optional<std::map<std::string, InflatedPart>> parts = InflatedParts(archive);
  EXPECT_TRUE(parts.has_value());
  return parts.value_or(std::map<std::string, InflatedPart>{});
}

// Whether `archive` holds the parts `expected` holds, each with its CRC-32 and bytes.
void ExpectParts(const std::map<std::string, InflatedPart>& expected, const std::string& archive) {
  const std::map<std::string, InflatedPart> parts = Parts(archive);
  ASSERT_EQ(parts.size(), expected.size());
  for (const auto& [name, part] : expected) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(parts.contains(name));
    EXPECT_EQ(parts.at(name).crc, part.crc);
    EXPECT_EQ(parts.at(name).bytes, part.bytes);
  }
}

TEST(XlsxWorkbookTest, ThreadedChunksInflateToTheSheetOfTheOneStream) {
  // From no record through one, a chunk's worth and either side of it, to
  // several chunks, and many more than the ring holds.
  const std::string contacts = VariedContacts(5000);
  for (std::size_t count : {0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 49, 64, 100, 5000}) {
    SCOPED_TRACE(count);
    const std::string records = contacts.substr(0, count * kRecordSize);
    const Workbook plain = Convert(records, kPlain);
    const Workbook threaded = Convert(records, kThreaded);
    ASSERT_EQ(plain.result.status, ConvertStatus::kComplete);
    ASSERT_EQ(threaded.result.status, ConvertStatus::kComplete);
    EXPECT_EQ(threaded.result.records, count);
    const std::map<std::string, InflatedPart> plain_parts = Parts(plain.bytes);
    ExpectParts(plain_parts, threaded.bytes);
    const std::string& sheet = plain_parts.at(SheetPartName(1)).bytes;
    EXPECT_TRUE(sheet.ends_with("</worksheet>"));
    EXPECT_EQ(sheet.find("<row r=\"" + std::to_string(count + 2) + "\""), std::string::npos);
    if (count > 0) {
      EXPECT_NE(sheet.find("<row r=\"" + std::to_string(count + 1) + "\""), std::string::npos);
    }
    // Deflated on the calling thread, or again on the workers, each chunk
    // from a fresh stream: the same bytes, whichever worker made which chunk.
    for (const Workbook& again : {Convert(records, kInline), Convert(records, kThreaded)}) {
      ASSERT_EQ(again.result.status, ConvertStatus::kComplete);
      EXPECT_TRUE(again.bytes == threaded.bytes);
    }
  }
}

// Converts every record of `contacts` as a file or as a stream.
Workbook ConvertUpTo(const std::string& contacts, RecordsEnd end, const XlsxOptions& options) {
  MemoryInput input(contacts, 1000);
  MemoryOutput out;
  const auto records = static_cast<std::uint32_t>(contacts.size() / kRecordSize);
  const ConvertResult result =
      ConvertRecords(input, out, end == RecordsEnd::kAtCount ? records : UINT32_MAX, end, options);
  return {result, out.bytes()};
}

// The rows of `sheet` with their numbers and their cells' places left out,
// and the numbers, in order.
struct SheetRowsSeen {
  std::vector<std::string> rows;
  std::vector<std::string> numbers;
};
SheetRowsSeen RowsOf(const std::string& sheet) {
  SheetRowsSeen seen;
  for (std::size_t at = sheet.find("<row r=\""); at != std::string::npos;
       at = sheet.find("<row r=\"", at + 1)) {
    const std::size_t number = at + 8;
    seen.numbers.push_back(sheet.substr(number, sheet.find('"', number) - number));
    std::string row = sheet.substr(at, sheet.find("</row>", at) - at);
    for (std::size_t place = row.find(" r=\""); place != std::string::npos;
         place = row.find(" r=\"", place)) {
      row.erase(place, row.find('"', place + 4) + 1 - place);
    }
    seen.rows.push_back(row);
  }
  return seen;
}

TEST(XlsxWorkbookTest, RecordsPastASheetGoOnFurtherSheetsEachWithTheNamesFrozenAndFiltered) {
  const std::string contacts = VariedContacts(7);
  const std::map<std::string, InflatedPart> one_sheet = Parts(Convert(contacts, kPlain).bytes);
  const std::vector<std::string> all_rows = RowsOf(one_sheet.at(SheetPartName(1)).bytes).rows;
  ASSERT_EQ(all_rows.size(), 8u);
  for (XlsxOptions options : {kPlain, kThreaded, kInline}) {
    options.rows_per_sheet = 3;
    SCOPED_TRACE(options.one_stream ? "one stream" : options.workers ? "threaded" : "inline");
    const Workbook counted = ConvertUpTo(contacts, RecordsEnd::kAtCount, options);
    const Workbook streamed = ConvertUpTo(contacts, RecordsEnd::kAtEndOfStream, options);
    ASSERT_EQ(counted.result.status, ConvertStatus::kComplete);
    ASSERT_EQ(streamed.result.status, ConvertStatus::kComplete);
    EXPECT_EQ(streamed.result.records, 7u);
    const std::map<std::string, InflatedPart> parts = Parts(counted.bytes);
    // A stream's parts that list the sheets are written again after them.
    ExpectParts(parts, streamed.bytes);
    ASSERT_EQ(parts.size(), one_sheet.size() + 2);
    std::vector<std::string> rows = {all_rows[0]};
    for (std::uint64_t sheet = 1; sheet <= 3; ++sheet) {
      SCOPED_TRACE(sheet);
      const std::string& xml = parts.at(SheetPartName(sheet)).bytes;
      EXPECT_TRUE(xml.starts_with(SheetHead(sheet)));
      EXPECT_EQ(xml.find("tabSelected") != std::string::npos, sheet == 1);
      const std::size_t on_sheet = sheet < 3 ? 3 : 1;
      EXPECT_TRUE(xml.ends_with(SheetTail(on_sheet)));
      SheetRowsSeen seen = RowsOf(xml);
      std::vector<std::string> numbered;
      for (std::size_t row = 1; row <= on_sheet + 1; ++row) numbered.push_back(std::to_string(row));
      EXPECT_EQ(seen.numbers, numbered);
      EXPECT_EQ(seen.rows[0], all_rows[0]);
      rows.insert(rows.end(), seen.rows.begin() + 1, seen.rows.end());
    }
    EXPECT_EQ(rows, all_rows);
    const std::string& workbook = parts.at(std::string(kXlsxWorkbookPart)).bytes;
    for (const char* listed :
         {R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/><sheet name="Contacts 2" )"
          R"(sheetId="2" r:id="rId3"/><sheet name="Contacts 3" sheetId="3" r:id="rId4"/></sheets>)",
          R"(localSheetId="0" hidden="1">Sheet1!$A$1:$K$4<)",
          R"(localSheetId="1" hidden="1">'Contacts 2'!$A$1:$K$4<)",
          R"(localSheetId="2" hidden="1">'Contacts 3'!$A$1:$K$2<)"}) {
      EXPECT_NE(workbook.find(listed), std::string::npos) << listed;
    }
    const std::string& relationships = parts.at("xl/_rels/workbook.xml.rels").bytes;
    EXPECT_NE(relationships.find(R"(Id="rId4" Type="http://schemas.openxmlformats.org/)"
                                 R"(officeDocument/2006/relationships/worksheet" )"
                                 R"(Target="worksheets/sheet3.xml"/>)"),
              std::string::npos);
    EXPECT_NE(parts.at("[Content_Types].xml").bytes.find(R"(PartName="/xl/worksheets/sheet3.xml")"),
              std::string::npos);
    EXPECT_NE(parts.at("docProps/app.xml").bytes.find("<vt:i4>3</vt:i4>"), std::string::npos);
    EXPECT_NE(parts.at("docProps/app.xml").bytes.find("<vt:lpstr>Contacts 3</vt:lpstr>"),
              std::string::npos);
  }
}

TEST(XlsxWorkbookTest, SheetIsAddedOnlyForARecordPastTheLastOneFull) {
  const std::string contacts = VariedContacts(7);
  XlsxOptions small_sheets = kPlain;
  small_sheets.rows_per_sheet = 3;
  for (const auto& [count, sheets] : {std::pair{0, 1}, {1, 1}, {3, 1}, {4, 2}, {6, 2}, {7, 3}}) {
    SCOPED_TRACE(count);
    const std::string records = contacts.substr(0, count * kRecordSize);
    for (RecordsEnd end : {RecordsEnd::kAtCount, RecordsEnd::kAtEndOfStream}) {
      const Workbook workbook = ConvertUpTo(records, end, small_sheets);
      ASSERT_EQ(workbook.result.status, ConvertStatus::kComplete);
      const std::map<std::string, InflatedPart> parts = Parts(workbook.bytes);
      EXPECT_TRUE(parts.contains(SheetPartName(sheets)));
      EXPECT_FALSE(parts.contains(SheetPartName(sheets + 1)));
      // Records that one sheet holds make the workbook that they always made.
      if (sheets == 1) {
        EXPECT_EQ(workbook.bytes, Convert(records, kPlain).bytes);
      }
    }
  }
}

TEST(XlsxWorkbookTest, SheetThatWouldTakeTheArchivePastItsMostBytesIsRefused) {
  // Room for a sheet of one record at its longest and 100 KiB more: some
  // sixty sheets of one short row each.
  XlsxOptions small_archive = kThreaded;
  small_archive.rows_per_sheet = 1;
  small_archive.most_archive_bytes =
      kZipMostSize - MostBytesBeforeSheet(1, 1, kZipMostSize) + 100 * 1024;
  const std::string contacts = VariedContacts(200);
  for (RecordsEnd end : {RecordsEnd::kAtCount, RecordsEnd::kAtEndOfStream}) {
    const Workbook twenty = ConvertUpTo(contacts.substr(0, 20 * kRecordSize), end, small_archive);
    ASSERT_EQ(twenty.result.status, ConvertStatus::kComplete);
    EXPECT_TRUE(Parts(twenty.bytes).contains(SheetPartName(20)));
    const Workbook all = ConvertUpTo(contacts, end, small_archive);
    EXPECT_EQ(all.result.status, ConvertStatus::kWriteFailed);
    EXPECT_EQ(all.result.error, EFBIG);
    EXPECT_LT(all.bytes.size(), small_archive.most_archive_bytes);
  }
}

TEST(XlsxWorkbookTest, WorkbookHoldsItsPartsInWholeAlignedWrites) {
  const std::string contacts = VariedContacts(20000);
  MemoryOutput out;
  MemoryInput input(contacts, 1000);
  const ConvertResult result = ConvertRecords(input, out, 20000, RecordsEnd::kAtCount, kThreaded);
  ASSERT_EQ(result.status, ConvertStatus::kComplete);
  ASSERT_GT(out.write_sizes().size(), 2u);
  for (std::size_t i = 0; i + 1 < out.write_sizes().size(); ++i) {
    EXPECT_EQ(out.write_sizes()[i], kConvertBufferSize) << i;
  }
  std::map<std::string, InflatedPart> parts = Parts(out.bytes());
  for (const char* name : {"[Content_Types].xml", "_rels/.rels", "docProps/app.xml",
                           "docProps/core.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                           "xl/worksheets/sheet1.xml", "xl/workbook.xml"}) {
    EXPECT_TRUE(parts.contains(name)) << name;
  }
  const PosixFile file(memfd_create("workbook", MFD_CLOEXEC));
  ASSERT_EQ(write(file.fd(), out.bytes().data(), out.bytes().size()),
            static_cast<ssize_t>(out.bytes().size()));
  EXPECT_TRUE(ZipHoldsPart(SystemFiles(), file, kXlsxWorkbookPart));
}

TEST(XlsxWorkbookTest, FailedConversionIsToldWithItsError) {
  const std::string contacts = VariedContacts(400);
  const std::size_t size = Convert(contacts, kPlain).bytes.size();
  const struct {
    const char* name;
    std::string input;
    std::uint32_t count;
    RecordsEnd end;
    int read_fails_on_call;
    std::size_t disk_holds;
    ConvertStatus status;
    int error;
  } kCases[] = {
      {"a failed read", contacts, 400, RecordsEnd::kAtCount, 2, SIZE_MAX,
       ConvertStatus::kReadFailed, EIO},
      {"a file cut short", contacts.substr(0, 3 * kRecordSize), 4, RecordsEnd::kAtCount, 0,
       SIZE_MAX, ConvertStatus::kReadFailed, 0},
      {"a stream that ends inside a record", contacts.substr(0, 100), kSheetMostRecords,
       RecordsEnd::kAtEndOfStream, 0, SIZE_MAX, ConvertStatus::kNotWholeRecords, 0},
      {"a stream of more records than asked for", contacts, 3, RecordsEnd::kAtEndOfStream, 0,
       SIZE_MAX, ConvertStatus::kTooManyRecords, 0},
      {"a disk full at once", contacts, 400, RecordsEnd::kAtCount, 0, 0,
       ConvertStatus::kWriteFailed, ENOSPC},
      {"a disk full in the sheet", contacts, 400, RecordsEnd::kAtCount, 0, size / 2,
       ConvertStatus::kWriteFailed, ENOSPC},
      {"a disk full at the directory", contacts, 400, RecordsEnd::kAtCount, 0, size - 100,
       ConvertStatus::kWriteFailed, ENOSPC},
  };
  for (const XlsxOptions& options : {kPlain, kThreaded, kInline}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.name + std::string(options.one_stream ? " one stream"
                                        : options.workers  ? " threaded"
                                                           : " inline"));
      MemoryInput input(c.input, 100);
      if (c.read_fails_on_call != 0) input.FailOnCall(c.read_fails_on_call, EIO);
      MemoryOutput out;
      out.FailAfterBytes(c.disk_holds, ENOSPC);
      const ConvertResult result = ConvertRecords(input, out, c.count, c.end, options);
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(result.error, c.error);
    }
  }
}

}  // namespace
}  // namespace pvx
