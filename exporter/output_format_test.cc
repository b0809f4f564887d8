#include "exporter/output_format.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "common/contact_record.h"
#include "common/posix_file.h"
#include "common/recording_files.h"
#include "formats/csv/csv_table.h"
#include "formats/dbf/dbf_table.h"
#include "formats/file_kind.h"

namespace pvx {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

PosixFile InMemory(const std::string& bytes) {
  PosixFile file(memfd_create("output", MFD_CLOEXEC));
  EXPECT_EQ(write(file.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return file;
}

bool IsOf(const std::string& bytes, OutputFormat format) {
  return FileIsOfFormat(SystemFiles(), InMemory(bytes), format);
}

// A table of `records` records of blanks as pvxout writes it.
std::string PvxoutTable(std::uint32_t records) {
  const DbfHeader header = StampHeader({2026, 12, 31}, records);
  return std::string(header.begin(), header.end()) + std::string(records * kDbfRecordSize, ' ');
}

// A table of another program's, dated 1990-01-01: `fields` fields of 10
// bytes, `records` records, and `padding` bytes after the terminator inside
// the header.
std::string OtherTable(std::uint8_t version, int fields, std::uint32_t records, int padding = 0) {
  const std::size_t header_size = 32 + 32 * fields + 1 + padding;
  const std::size_t record_size = 1 + 10 * fields;
  std::string table(header_size, '\0');
  table[0] = static_cast<char>(version);
  table[1] = 90;
  table[2] = 1;
  table[3] = 1;
  table[4] = static_cast<char>(records);
  table[8] = static_cast<char>(header_size);
  table[9] = static_cast<char>(header_size >> 8);
  table[10] = static_cast<char>(record_size);
  for (int n = 1; n <= fields; ++n) {
    table[32 * n] = 'F';
    table[32 * n + 1] = static_cast<char>('0' + n % 10);
    table[32 * n + 11] = 'C';
    table[32 * n + 16] = 10;
  }
  table[32 + 32 * fields] = 0x0D;
  return table + std::string(records * record_size, 'x');
}

// `bytes` with the byte at `at` set to `value`.
std::string With(std::string bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = static_cast<char>(value);
  return bytes;
}

TEST(OutputFormatTest, FormatsAreNamedInAnyCaseWithVcfForVcards) {
  const struct {
    const char* name;
    std::optional<OutputFormat> format;
  } kCases[] = {
      {"dbf", OutputFormat::kDbf},
      {"DBF", OutputFormat::kDbf},
      {"csv", OutputFormat::kCsv},
      {"CSV", OutputFormat::kCsv},
      {"vcard", OutputFormat::kVcard},
      {"vCard", OutputFormat::kVcard},
      {"vcf", OutputFormat::kVcard},
      {"VCF", OutputFormat::kVcard},
      {"xlsx", OutputFormat::kXlsx},
      {"XLSX", OutputFormat::kXlsx},
      {"pdf", OutputFormat::kPdf},
      {"PDF", OutputFormat::kPdf},
      {"labels", OutputFormat::kLabels},
      {"Labels", OutputFormat::kLabels},
      {"label", std::nullopt},
      {"", std::nullopt},
      {"dbf3", std::nullopt},
      {" csv", std::nullopt},
      {"xls", std::nullopt},
      {"vcfx", std::nullopt},
      {"txt", std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(OutputFormatNamed(c.name), c.format) << c.name;
  EXPECT_EQ(OutputFormatNames(), "dbf, csv, vcard, xlsx, pdf, labels");
}

TEST(OutputFormatTest, FileNameEndingChoosesTheFormatAndAContradictingOneIsRefused) {
  const struct {
    const char* out_name;
    std::optional<OutputFormat> named;  // --format
    OutputFormat chosen;
    bool refused;
  } kCases[] = {
      {"out.dbf", std::nullopt, OutputFormat::kDbf, false},
      {"out.csv", std::nullopt, OutputFormat::kCsv, false},
      {"OUT.CSV", std::nullopt, OutputFormat::kCsv, false},
      {"out.vcf", std::nullopt, OutputFormat::kVcard, false},
      {"out.vcard", std::nullopt, OutputFormat::kVcard, false},
      {"out.Xlsx", std::nullopt, OutputFormat::kXlsx, false},
      {"out.labels", std::nullopt, OutputFormat::kLabels, false},
      {"dir/archive.2024.csv", std::nullopt, OutputFormat::kCsv, false},
      // Names of no known ending are tables, as before.
      {"out", std::nullopt, OutputFormat::kDbf, false},
      {"out.txt", std::nullopt, OutputFormat::kDbf, false},
      {"out.pdf", std::nullopt, OutputFormat::kPdf, false},
      {"Sheets.PDF", std::nullopt, OutputFormat::kPdf, false},
      {"out.pdf", OutputFormat::kCsv, OutputFormat::kDbf, true},
      {"-", std::nullopt, OutputFormat::kDbf, false},
      {".csv", std::nullopt, OutputFormat::kDbf, false},
      {"dir.csv/out", std::nullopt, OutputFormat::kDbf, false},
      {"out.csv.gz", std::nullopt, OutputFormat::kDbf, false},
      // --format holds where the name does not contradict it.
      {"out", OutputFormat::kCsv, OutputFormat::kCsv, false},
      {"out.txt", OutputFormat::kXlsx, OutputFormat::kXlsx, false},
      {"-", OutputFormat::kVcard, OutputFormat::kVcard, false},
      {"out.CSV", OutputFormat::kCsv, OutputFormat::kCsv, false},
      {"out.vcard", OutputFormat::kVcard, OutputFormat::kVcard, false},
      {"out.txt", OutputFormat::kLabels, OutputFormat::kLabels, false},
      {"out.csv", OutputFormat::kXlsx, OutputFormat::kDbf, true},
      {"out.csv", OutputFormat::kLabels, OutputFormat::kDbf, true},
      {"out.labels", OutputFormat::kDbf, OutputFormat::kDbf, true},
      {"out.dbf", OutputFormat::kCsv, OutputFormat::kDbf, true},
      {"out.xlsx", OutputFormat::kDbf, OutputFormat::kDbf, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.out_name);
    OutputFormat format = OutputFormat::kDbf;
    const std::string refusal = ChooseOutputFormat(c.named, c.out_name, format);
    EXPECT_EQ(!refusal.empty(), c.refused) << refusal;
    EXPECT_EQ(format, c.chosen);
  }
  OutputFormat format = OutputFormat::kDbf;
  EXPECT_EQ(ChooseOutputFormat(OutputFormat::kXlsx, "out.csv", format),
            "its name is that of a CSV table, but --format=xlsx writes an xlsx workbook");
}

// A table is replaced only when it is as long as its header says: one cut
// short or grown may have been written by something else. Its header alone
// tells it from a contact record file, whatever its length.
TEST(OutputFormatTest, DbfTableIsToldByAValidHeaderAndItsLengthFromFilesThatOnlyLookLikeOne) {
  const std::string table = PvxoutTable(3);
  std::string contacts(53 * kRecordSize, ' ');
  contacts[0] = 0x03;
  const struct {
    const char* name;
    std::string bytes;
    bool is_table;
    bool has_table_header;
  } kCases[] = {
      {"pvxout's table", table, true, true},
      {"pvxout's table of no record", PvxoutTable(0), true, true},
      // Longer than the bytes that the header is told by.
      {"pvxout's table of 100 records", PvxoutTable(100), true, true},
      {"with an end-of-file mark", table + "\x1A", true, true},
      {"with a memo file", With(table, 0, 0x83), true, true},
      {"another program's, with a memo file", OtherTable(0x83, 2, 5), true, true},
      {"dBASE IV's, with a memo file", OtherTable(0x8B, 2, 5), true, true},
      {"a header with a byte after the terminator", OtherTable(0x03, 1, 2, 1), true, true},
      {"a header that goes on past the next descriptor", OtherTable(0x03, 1, 2, 32), false, false},
      {"one byte more that is no end-of-file mark", table + " ", false, true},
      {"two bytes more", table + "\x1A\x1A", false, true},
      {"records appended", table + std::string(5 * kDbfRecordSize, 'x'), false, true},
      {"cut short", table.substr(0, table.size() - 1), false, true},
      {"more records counted than there are", With(table, 4, 4), false, true},
      {"another version", With(table, 0, 0x04), false, false},
      {"a later program's version, with a longer header", With(table, 0, 0x30), false, false},
      {"month 0", With(table, 2, 0), false, false},
      {"month 13", With(table, 2, 13), false, false},
      {"day 0", With(table, 3, 0), false, false},
      {"day 32", With(table, 3, 32), false, false},
      {"the 30th of February", With(With(table, 2, 2), 3, 30), false, false},
      // 384 instead of 385.
      {"header shorter than its fields", With(table, 8, 0x80), false, false},
      {"record length that is not the fields'", With(table, 10, 218), false, false},
      {"unknown field type", With(table, 32 + 11, 'X'), false, false},
      {"no terminator", With(table, 384, ' '), false, false},
      {"a header of no field", OtherTable(0x03, 0, 2), false, false},
      {"records of the flag alone", With(OtherTable(0x03, 1, 0), 10, 1), false, false},
      // Contact records whose lead word starts with the version byte.
      {"contact records", contacts, false, false},
      {"a text file", std::string(400, 'a'), false, false},
      {"a header cut short", table.substr(0, 300), false, false},
      {"the header alone", table.substr(0, kDbfHeaderSize), false, true},
      {"a descriptor cut short", table.substr(0, 31), false, false},
      {"an empty file", "", false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsOf(c.bytes, OutputFormat::kDbf), c.is_table);
    EXPECT_EQ(RecogniseFile(Bytes(c.bytes), c.bytes.size()) == FileKind::kDbfTable,
              c.has_table_header);
  }
}

TEST(OutputFormatTest, CsvTableIsToldByOurHeaderRowAlone) {
  const std::string header = CsvHeaderRow();
  const std::string header_with_lf = header.substr(0, header.size() - 2) + "\n";
  for (const std::string& csv : {header, header + "Smith,Ann\r\n", header_with_lf}) {
    EXPECT_EQ(RecogniseFile(Bytes(csv), csv.size()), FileKind::kCsvTable) << csv;
    EXPECT_TRUE(IsOf(csv, OutputFormat::kCsv)) << csv;
  }
  for (const std::string& other :
       {std::string(), header.substr(0, header.size() - 2),
        header.substr(0, header.size() - 2) + ",EXTRA\r\n", std::string("last_name,first_name\r\n"),
        "\"LAST_NAME\"" + header.substr(9), std::string("Smith,Ann\r\n"), PvxoutTable(1)}) {
    EXPECT_NE(RecogniseFile(Bytes(other), other.size()), FileKind::kCsvTable) << other;
    EXPECT_FALSE(IsOf(other, OutputFormat::kCsv)) << other;
  }
}

TEST(OutputFormatTest, VcardsAreToldByTheirFirstLineInAnyCase) {
  for (const char* vcards :
       {"BEGIN:VCARD\r\nVERSION:3.0\r\n", "begin:vcard\n", "Begin:VCard\r\n"}) {
    EXPECT_EQ(RecogniseFile(Bytes(vcards), std::strlen(vcards)), FileKind::kVcards) << vcards;
    EXPECT_TRUE(IsOf(vcards, OutputFormat::kVcard)) << vcards;
  }
  for (const std::string& other :
       {std::string(), std::string("BEGIN:VCARD"), std::string("BEGIN:VCARDS\r\n"),
        std::string(" BEGIN:VCARD\r\n"), std::string("BEGIN:VCALENDAR\r\n"), CsvHeaderRow(),
        PvxoutTable(1)}) {
    EXPECT_NE(RecogniseFile(Bytes(other), other.size()), FileKind::kVcards) << other;
    EXPECT_FALSE(IsOf(other, OutputFormat::kVcard)) << other;
  }
}

// A PDF document is told by its header line, whoever wrote it: cairo's, or another program's.
TEST(OutputFormatTest, PdfDocumentIsToldByItsHeaderLine) {
  for (const char* pdf : {"%PDF-1.5\n%\xB5\xED\xAE\xFB\n", "%PDF-1.7\r\n", "%PDF-2.0\r"}) {
    EXPECT_TRUE(IsOf(pdf, OutputFormat::kPdf)) << pdf;
  }
  for (const std::string& other :
       {std::string(), std::string("%PDF-1.5"), std::string("%PS-Adobe-3.0\n"),
        std::string(" %PDF-1.5\n"), CsvHeaderRow(), PvxoutTable(1)}) {
    EXPECT_FALSE(IsOf(other, OutputFormat::kPdf)) << other;
  }
}

TEST(OutputFormatTest, FileThatCannotBeReadOrMeasuredIsOfNoFormat) {
  const PosixFile table = InMemory(PvxoutTable(3));
  const PosixFile cards = InMemory("BEGIN:VCARD\r\n");
  ASSERT_TRUE(FileIsOfFormat(SystemFiles(), table, OutputFormat::kDbf));
  ASSERT_TRUE(FileIsOfFormat(SystemFiles(), cards, OutputFormat::kVcard));
  using Kind = RecordingFiles::Kind;
  const struct {
    const PosixFile& file;
    OutputFormat format;
    Kind kind;
    int call;
  } kCases[] = {
      {table, OutputFormat::kDbf, Kind::kReadAt, 1},
      {table, OutputFormat::kDbf, Kind::kStatFile, 1},
      {cards, OutputFormat::kVcard, Kind::kReadAt, 1},
      // The read that finds the end of the first bytes.
      {cards, OutputFormat::kVcard, Kind::kReadAt, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << OutputFormatFile(c.format) << ", call " << c.call);
    RecordingFiles files;
    files.FailOnCall(c.kind, c.call, EIO);
    EXPECT_FALSE(FileIsOfFormat(files, c.file, c.format));
  }
}

}  // namespace
}  // namespace pvx
