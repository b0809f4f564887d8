#include "exporter/output_format.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "exporter/csv_table.h"
#include "exporter/dbf_table.h"

namespace pvx {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The header of a table pvxout writes, and one record of blanks.
std::string OurTable() {
  const DbfHeader header = StampHeader({2026, 12, 31}, 1);
  return std::string(header.begin(), header.end()) + std::string(kDbfRecordSize, ' ');
}

TEST(OutputFormatTest, FormatsAreNamedDbfCsvAndVcardOnly) {
  EXPECT_EQ(OutputFormatNamed("dbf"), OutputFormat::kDbf);
  EXPECT_EQ(OutputFormatNamed("csv"), OutputFormat::kCsv);
  EXPECT_EQ(OutputFormatNamed("vcard"), OutputFormat::kVcard);
  for (const char* name : {"", "CSV", "vcf", "dbf3", " csv"}) {
    EXPECT_EQ(OutputFormatNamed(name), std::nullopt) << name;
  }
  EXPECT_EQ(OutputFormatNames(), "dbf, csv, vcard");
}

TEST(OutputFormatTest, DbfTableIsToldByAValidHeaderOnly) {
  const struct {
    const char* name;
    std::size_t at;  // the byte changed, or SIZE_MAX for none
    std::uint8_t value;
    bool table;
  } kCases[] = {
      {"our table", SIZE_MAX, 0, true},
      {"with a memo file", 0, 0x83, true},
      {"another version", 0, 0x04, false},
      {"month 0", 2, 0, false},
      {"month 13", 2, 13, false},
      {"day 0", 3, 0, false},
      {"day 32", 3, 32, false},
      {"header shorter than its fields", 8, 0x80, false},  // 384 instead of 385
      {"record length that is not the fields'", 10, 218, false},
      {"unknown field type", 32 + 11, 'X', false},
      {"no terminator", 384, ' ', false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string table = OurTable();
    if (c.at != SIZE_MAX) table[c.at] = static_cast<char>(c.value);
    EXPECT_EQ(LooksLikeDbfTable(Bytes(table)), c.table);
  }
  // A header cut short, a contact record file (218 blanks) and text are no tables.
  for (const std::string& other : {OurTable().substr(0, 300), std::string(218, ' '), std::string(),
                                   std::string("the user's old table")}) {
    EXPECT_FALSE(LooksLikeDbfTable(Bytes(other))) << other;
  }
}

TEST(OutputFormatTest, CsvTableIsToldByOurHeaderRowAlone) {
  const std::string header = CsvHeaderRow();
  const std::string header_with_lf = header.substr(0, header.size() - 2) + "\n";
  for (const std::string& csv : {header, header + "Smith,Ann\r\n", header_with_lf}) {
    EXPECT_TRUE(LooksLikeCsvTable(Bytes(csv))) << csv;
  }
  for (const std::string& other :
       {std::string(), header.substr(0, header.size() - 2),
        header.substr(0, header.size() - 2) + ",EXTRA\r\n", std::string("last_name,first_name\r\n"),
        "\"LAST_NAME\"" + header.substr(9), std::string("Smith,Ann\r\n"), OurTable()}) {
    EXPECT_FALSE(LooksLikeCsvTable(Bytes(other))) << other;
  }
}

TEST(OutputFormatTest, VcardsAreToldByTheirFirstLineInAnyCase) {
  for (const char* vcards :
       {"BEGIN:VCARD\r\nVERSION:3.0\r\n", "begin:vcard\n", "Begin:VCard\r\n"}) {
    EXPECT_TRUE(LooksLikeVcards(Bytes(vcards))) << vcards;
  }
  for (const std::string& other :
       {std::string(), std::string("BEGIN:VCARD"), std::string("BEGIN:VCARDS\r\n"),
        std::string(" BEGIN:VCARD\r\n"), std::string("BEGIN:VCALENDAR\r\n"), CsvHeaderRow()}) {
    EXPECT_FALSE(LooksLikeVcards(Bytes(other))) << other;
  }
}

TEST(OutputFormatTest, FileIsJudgedByItsFirstBytesAndAFileThatCannotBeReadIsOfNoFormat) {
  std::string pattern = (std::filesystem::temp_directory_path() / "output-format-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  const auto put = [&dir](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  // A table longer than the bytes looked at is judged by its header.
  const std::string table = put("T.DBF", OurTable() + std::string(100 * kDbfRecordSize, ' '));
  const std::string csv = put("T.CSV", CsvHeaderRow());
  const std::string vcards = put("T.VCF", "BEGIN:VCARD\r\n");
  EXPECT_TRUE(FileLooksLike(table, OutputFormat::kDbf));
  EXPECT_FALSE(FileLooksLike(table, OutputFormat::kCsv));
  EXPECT_TRUE(FileLooksLike(csv, OutputFormat::kCsv));
  EXPECT_FALSE(FileLooksLike(csv, OutputFormat::kVcard));
  EXPECT_TRUE(FileLooksLike(vcards, OutputFormat::kVcard));
  EXPECT_FALSE(FileLooksLike(vcards, OutputFormat::kDbf));
  EXPECT_FALSE(FileLooksLike((dir / "MISSING").string(), OutputFormat::kCsv));
  // A FIFO with no writer neither holds the check nor passes it.
  ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0600), 0);
  EXPECT_FALSE(FileLooksLike((dir / "FIFO").string(), OutputFormat::kVcard));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pvx
