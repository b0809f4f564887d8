#include "formats/xlsx/xlsx_workbook.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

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
    // Deflated on the calling thread, or again on the workers, the chunks
    // hold the same parts. Their deflated bytes are not held equal: igzip
    // has been seen to encode a chunk two ways from one run to the next
    // under load, both of which inflate to the same text.
    for (const Workbook& again : {Convert(records, kInline), Convert(records, kThreaded)}) {
      ASSERT_EQ(again.result.status, ConvertStatus::kComplete);
      ExpectParts(plain_parts, again.bytes);
    }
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
