#include "formats/csv/csv_table.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/contact_text.h"
#include "tests/support/test_contacts.h"

namespace pvx {
namespace {

const std::string kHeader =
    "LAST_NAME,FIRST_NAME,COMPANY,PHONE,STREET,CITY,STATE,ZIP_CODE,ZIP4,MAIL_LIST,NOTES\r\n";

TEST(CsvTableTest, HeaderRowThenOneRowPerRecordQuotedWhereNeededAndTrimmed) {
  std::string long_notes;
  for (int i = 0; i < 59; ++i) long_notes += "\u00f6";
  const std::string expected =
      kHeader +
      "\"O'Brien, Jr.\",\"Ann \"\"Nan\"\"\",Smith; Sons \\ Co,617-555-1234,1 Main St,"
      "Z\u00fcrich,MA,02134,1234,XMAS,M\u00fcller's note\r\n"
      "M\u00fcller,J\u00fcrgen,,,Hauptstra\u00dfe 5,K\u00f6ln,,50667,,," +
      long_notes + "!\r\n" +
      ",,,,,,,,,,\r\n"
      ",,\"Acme, Inc.\",555- 12-34,,,,,,,\r\n";
  const Conversion conversion = RunConverter(&ConvertCsv, SampleContactFile(), kDosCodePage);
  EXPECT_EQ(conversion.result.status, ConvertStatus::kComplete);
  EXPECT_EQ(conversion.output, expected);
  EXPECT_EQ(conversion.transcript, " 4");
  EXPECT_EQ(CsvHeaderRow(), kHeader);
}

TEST(CsvTableTest, OnlyFieldsWithACommaAQuoteATabOrALineBreakAreQuotedAndOtherControlsLeftOut) {
  const struct {
    std::string notes;
    std::string cell;
  } kCases[] = {
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"line\rbreak", "\"line\rbreak\""},
      {"a;b\\c 'd'", "a;b\\c 'd'"},
      {"  leading blanks", "  leading blanks"},
      {"a\tb", "\"a\tb\""},
      {std::string("a\0b\x01\x1B\x7F"
                   "c",
                   7),
       "abc"},
      {std::string(60, '\0'), ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.notes);
    const Conversion conversion =
        RunConverter(&ConvertCsv, ContactFile({{.notes = c.notes}}), kDosCodePage);
    EXPECT_EQ(conversion.output, kHeader + ",,,,,,,,,," + c.cell + "\r\n");
  }
}

TEST(CsvTableTest, TextIsConvertedFromTheCodePageNamed) {
  const std::string contacts = ContactFile({{.city = "K\xF6ln \x81"}});
  const struct {
    int code_page;
    std::string city;
  } kCases[] = {
      {437, "K\u00f7ln \u00fc"},   // 0xF6 is the division sign, 0x81 u with umlaut
      {1252, "K\u00f6ln \ufffd"},  // 0xF6 is o with umlaut, 0x81 no character
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code_page);
    EXPECT_EQ(RunConverter(&ConvertCsv, contacts, c.code_page).output,
              kHeader + ",,,,," + c.city + ",,,,,\r\n");
  }
}

}  // namespace
}  // namespace pvx
