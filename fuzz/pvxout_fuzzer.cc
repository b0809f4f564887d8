// Fuzzes the exporter's core: contact record bytes in, table bytes out.
//
// The input is the contact record file itself, of any length; it holds
// length / 218 records. The first byte lies in the first record's LeadWord,
// which the conversion ignores, and so is free to choose the read size: 0
// hands the file over in one read, 1 to 255 that many bytes per read. A file
// with an incomplete tail is converted as if it had been measured one record
// longer, as happens when it shrinks while it is read: that must be reported
// as a failed read, and what was written before must be the start of the table.
// The second byte, also in the LeadWord, at 0xFF repeats the input until it
// fills the conversion's buffers twice over, so that records split
// between two reads and two writes are tried as well; it is then read in
// pieces of 1,031 times the first byte.
//
// Every table is checked against the layout kept here, apart from the
// exporter's own code: 385 + 219 x N bytes with N and the date in the header,
// the eleven field descriptors, and in every record the flag, the two dashes
// of the telephone number and every field equal to its source bytes. Every
// write but the last must be a whole buffer of the conversion, so that each
// starts and ends at a multiple of it in the table.
//
// The whole records are also made into a CSV table and into vCards on one
// thread and in chunks of 1 to 32 records on 1 to 4 workers (the first byte
// chooses): the same bytes. And they are made into a workbook twice, its sheet in
// chunks of 1 to 32 records (the first byte chooses) deflated by igzip and
// in zlib's one stream: both must inflate to the same parts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/contact_record.h"
#include "common/memory_file.h"
#include "formats/csv/csv_table.h"
#include "formats/dbf/dbf_table.h"
#include "formats/dbf/dbf_writer.h"
#include "formats/vcard/vcard_file.h"
#include "formats/xlsx/xlsx_workbook.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/inflated_parts.h"

namespace pvx {
namespace {

constexpr std::size_t kHeaderBytes = 385;
constexpr std::size_t kTableRecordBytes = 219;

struct Column {
  std::string_view name;
  std::uint8_t length;
};
constexpr std::array<Column, 11> kColumns{{{"LAST_NAME", 20},
                                           {"FIRST_NAME", 20},
                                           {"COMPANY", 30},
                                           {"PHONE", 12},
                                           {"STREET", 35},
                                           {"CITY", 20},
                                           {"STATE", 2},
                                           {"ZIP_CODE", 5},
                                           {"ZIP4", 4},
                                           {"MAIL_LIST", 10},
                                           {"NOTES", 60}}};

// Where each run of bytes of a contact record lands in a table record.
struct Copy {
  std::size_t from;
  std::size_t to;
  std::size_t count;
};
constexpr std::array<Copy, 13> kCopies{{{2, 1, 20},
                                        {22, 21, 20},
                                        {42, 41, 30},
                                        {72, 159, 60},
                                        {132, 149, 10},
                                        {142, 71, 3},
                                        {145, 75, 3},
                                        {148, 79, 4},
                                        {152, 83, 35},
                                        {187, 118, 20},
                                        {207, 138, 2},
                                        {209, 140, 5},
                                        {214, 145, 4}}};

// The flag, the two dashes and the copies fill every byte of a table record exactly once.
constexpr bool CopiesFillTheRecord() {
  std::array<int, kTableRecordBytes> filled{};
  filled[0] = filled[74] = filled[78] = 1;
  for (const Copy& copy : kCopies) {
    for (std::size_t i = 0; i < copy.count; ++i) ++filled[copy.to + i];
  }
  for (const int n : filled) {
    if (n != 1) return false;
  }
  return true;
}
static_assert(CopiesFillTheRecord());

// The table that `records` (whole records only) must give, for a header that says `count`.
std::string ExpectedTable(std::string_view records, std::uint32_t count, const DbfDate& date) {
  const std::size_t rows = records.size() / kRecordSize;
  std::string table(kHeaderBytes + rows * kTableRecordBytes, '\0');
  table[0] = 0x03;
  table[1] = static_cast<char>(date.year - 1900);
  table[2] = static_cast<char>(date.month);
  table[3] = static_cast<char>(date.day);
  for (int i = 0; i < 4; ++i) table[4 + i] = static_cast<char>(count >> (8 * i));
  table[8] = static_cast<char>(0x81);
  table[9] = 0x01;
  table[10] = static_cast<char>(0xDB);
  for (std::size_t n = 0; n < kColumns.size(); ++n) {
    const std::size_t at = 32 + 32 * n;
    table.replace(at, kColumns[n].name.size(), kColumns[n].name);
    table[at + 11] = 'C';
    table[at + 16] = static_cast<char>(kColumns[n].length);
  }
  table[384] = 0x0D;
  for (std::size_t r = 0; r < rows; ++r) {
    char* row = table.data() + kHeaderBytes + r * kTableRecordBytes;
    const char* in = records.data() + r * kRecordSize;
    row[0] = ' ';
    row[74] = '-';
    row[78] = '-';
    for (const Copy& copy : kCopies) std::memcpy(row + copy.to, in + copy.from, copy.count);
  }
  return table;
}

// The parts of the workbook of the `count` records of `records`, made as `options` say.
std::optional<std::map<std::string, InflatedPart>> WorkbookParts(std::string_view records,
                                                                 std::uint32_t count,
                                                                 const XlsxOptions& options) {
  MemoryInput in(records, SIZE_MAX);
  MemoryOutput out;
  MemoryOutput screen;
  Console console(screen, /*is_terminal=*/false);
  ProgressRow progress(console, 25, 26, "", "");
  const ConvertResult result =
      ConvertXlsx(in, out, count, kDosCodePage, progress, RecordsEnd::kAtCount, options);
  progress.Finish();
  PVX_CHECK(result.status == ConvertStatus::kComplete && result.records == count);
  return InflatedParts(out.bytes());
}

// The text of the `count` records of `records` in a text format, on one
// thread or as `options` say.
std::string TextOf(std::string_view records, std::uint32_t count, bool vcard,
                   const TextOptions& options) {
  MemoryInput in(records, SIZE_MAX);
  MemoryOutput out;
  MemoryOutput screen;
  Console console(screen, /*is_terminal=*/false);
  ProgressRow progress(console, 25, 26, "", "");
  const ConvertResult result = vcard ? ConvertVcardsInChunks(in, out, count, kDosCodePage, progress,
                                                             RecordsEnd::kAtCount, options)
                                     : ConvertCsvInChunks(in, out, count, kDosCodePage, progress,
                                                          RecordsEnd::kAtCount, options);
  progress.Finish();
  PVX_CHECK(result.status == ConvertStatus::kComplete && result.records == count);
  return out.bytes();
}

}  // namespace
}  // namespace pvx

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pvx;
  std::string_view records(reinterpret_cast<const char*>(data), size);
  std::string repeated;
  if (size >= 2 && data[1] == 0xFF) {
    while (repeated.size() < 2 * kConvertBufferSize + kRecordSize) repeated += records;
    records = repeated;
    size = repeated.size();
  }
  // Repeated records are read in larger pieces, still splitting records between reads.
  const std::size_t chunk =
      size == 0 || data[0] == 0 ? SIZE_MAX : data[0] * (repeated.empty() ? 1 : 1031);
  const std::uint32_t whole = static_cast<std::uint32_t>(size / kRecordSize);
  const bool shrunk = size % kRecordSize != 0;
  const std::uint32_t count = shrunk ? whole + 1 : whole;
  const DbfDate date{1990 + static_cast<int>(size % 40), 1 + static_cast<int>(size % 12),
                     1 + static_cast<int>(size % 31)};

  MemoryInput in(records, chunk);
  MemoryOutput out;
  MemoryOutput screen;
  Console console(screen, /*is_terminal=*/false);
  ProgressRow progress(console, 25, 26, "", "");
  const ConvertResult result = ConvertTable(in, out, count, date, progress);
  progress.Finish();

  const std::vector<std::size_t>& writes = out.write_sizes();
  for (std::size_t i = 0; i + 1 < writes.size(); ++i) PVX_CHECK(writes[i] == kConvertBufferSize);
  const std::string expected = ExpectedTable(records, count, date);
  if (shrunk) {
    // An input that ends early is no error of the system: errno stays 0.
    PVX_CHECK(result.status == ConvertStatus::kReadFailed && result.error == 0);
    PVX_CHECK(expected.compare(0, out.bytes().size(), out.bytes()) == 0);
  } else {
    PVX_CHECK(result.status == ConvertStatus::kComplete);
    PVX_CHECK(out.bytes().size() == kHeaderBytes + kTableRecordBytes * std::size_t{count});
    PVX_CHECK(out.bytes() == expected);
  }

  const TextOptions threaded = {.workers = 1 + (size == 0 ? 0 : data[0] / 32u % 4),
                                .chunk_records = 1 + (size == 0 ? 0 : data[0] % 32u)};
  for (const bool vcard : {false, true}) {
    PVX_CHECK(TextOf(records, whole, vcard, threaded) == TextOf(records, whole, vcard, {}));
  }

  const std::optional chunked =
      WorkbookParts(records, whole, {.chunk_records = 1 + (size == 0 ? 0 : data[0] % 32u)});
  PVX_CHECK(chunked.has_value() && chunked->size() == 8);
  PVX_CHECK(chunked == WorkbookParts(records, whole, {.one_stream = true}));
  return 0;
}
