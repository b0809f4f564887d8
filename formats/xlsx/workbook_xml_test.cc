#include "formats/xlsx/workbook_xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "tests/support/test_contacts.h"

namespace pvx {
namespace {

// The row that `contact`, the `number`-th record, becomes.
std::string Row(const TestContact& contact, std::uint64_t number = 1) {
  const std::string file = ContactFile({contact});
  ContactText text(kDosCodePage);
  text.Load(ContactRecordBytes(reinterpret_cast<const std::uint8_t*>(file.data()), kRecordSize));
  std::string row(kMostSheetRowBytes, '\0');
  row.resize(static_cast<std::size_t>(AppendSheetRow(row.data(), number, text) - row.data()));
  return row;
}

TEST(WorkbookXmlTest, CellTextIsEscapedAsExcelReadsItBack) {
  const struct {
    const char* name;
    std::string field;
    std::string cell;  // the text element of the LAST_NAME cell
  } kCases[] = {
      {"plain text", "Smith", "<t>Smith</t>"},
      {"the XML signs", "A&B <C> \"D\" 'E'", "<t>A&amp;B &lt;C&gt; \"D\" 'E'</t>"},
      {"a CR, which XML readers would read as an LF", "a\rb\nc", "<t>a_x000D_b\nc</t>"},
      {"a blank at the start", " lead", "<t xml:space=\"preserve\"> lead</t>"},
      {"a tab at the end", "tab\t", "<t xml:space=\"preserve\">tab\t</t>"},
      {"a letter of code page 437", "M\x81ller", "<t>M\xC3\xBCller</t>"},
      {"control bytes, left out",
       "\x01"
       "Bo\x1B"
       "b\x7F",
       "<t>Bob</t>"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Row({.last_name = c.field}),
              "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is>" + c.cell + "</is></c></row>");
  }
}

// Readers decode "_x" and hex digits and "_" differently: Excel and openpyxl
// four digits, LibreOffice one to four (and some values only). Every "_" that
// begins such a sequence in the escaped text, of any length or case, is
// written "_x005F_"; no other is.
TEST(WorkbookXmlTest, UnderscoresThatBeginAnEscapeOfAnyLengthAreEscaped) {
  const struct {
    std::string field;
    std::string cell;  // the text element of the LAST_NAME cell
  } kCases[] = {
      {"x_x0041_y", "x_x005F_x0041_y"},
      {"_x005F_", "_x005F_x005F_"},
      {"_X0041_", "_x005F_X0041_"},
      {"__x0041__", "__x005F_x0041__"},
      // Shorter and longer than four digits.
      {"_x00_", "_x005F_x00_"},
      {"_xd_", "_x005F_xd_"},
      {"x_x1_y", "x_x005F_x1_y"},
      {"_x0000000000000041_", "_x005F_x0000000000000041_"},
      // The closing "_" is the first of the CR's escape, or of the next "_"'s.
      {"_x0041\rB", "_x005F_x0041_x000D_B"},
      {"_xd\r", "_x005F_xd_x000D_"},
      {"_x0041_x0042_", "_x005F_x0041_x005F_x0042_"},
      {"_x1_x1_x1", "_x005F_x1_x005F_x1_x1"},
      // No hex digit, no closing "_", or something else between.
      {"_x_ _xg_ _x\r", "_x_ _xg_ _x_x000D_"},
      {"_x0041 _x 1_ _y1_", "_x0041 _x 1_ _y1_"},
      {"_x0041&_x0041<", "_x0041&amp;_x0041&lt;"},
      {"a_\r_", "a__x000D__"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(Row({.last_name = c.field}),
              "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>" + c.cell + "</t></is></c></row>");
  }
}

TEST(WorkbookXmlTest, BlankFieldsHaveNoCellNorBlankRecordsARowAndRowsAreNumberedAfterTheNames) {
  EXPECT_EQ(Row({}, 41), "");
  EXPECT_EQ(Row({.phone = "6175551234", .zip_code = "02139"}, 1048575),
            "<row r=\"1048576\"><c r=\"D1048576\" t=\"inlineStr\"><is><t>617-555-1234</t></is></c>"
            "<c r=\"H1048576\" t=\"inlineStr\"><is><t>02139</t></is></c></row>");
}

TEST(WorkbookXmlTest, LongestRowFitsItsBound) {
  // A field of `unit` again and again, as long as the longest field.
  const auto repeated = [](std::string_view unit) {
    std::string text;
    while (text.size() < 60) text += unit;
    return text;
  };
  const struct {
    const char* name;
    std::string unit;
  } kFillings[] = {
      {"CRs, whose escape is the longest", "\r"},
      {"escaped underscores closed by a CR's escape", "_x1\r"},
      {"escaped underscores closed by the next", "_x1"},
      {"entities", "&"},
      {"letters of three bytes in UTF-8", "\xC4"},
  };
  std::size_t longest = 0;
  for (const auto& filling : kFillings) {
    SCOPED_TRACE(filling.name);
    const std::string s = repeated(filling.unit);
    const std::size_t size = Row({s, s, s, s, s, s, s, s, s, s, s}, kSheetMostRecords).size();
    EXPECT_LE(size, kMostSheetRowBytes);
    longest = std::max(longest, size);
  }
  // The bound is not far above the longest row.
  EXPECT_GT(longest, kMostSheetRowBytes * 8 / 10);
}

TEST(WorkbookXmlTest, FilterCoversTheNamesAndEveryRow) {
  EXPECT_NE(SheetTail(0).find("<autoFilter ref=\"A1:K1\"/>"), std::string::npos);
  EXPECT_NE(SheetTail(9).find("<autoFilter ref=\"A1:K10\"/>"), std::string::npos);
  EXPECT_NE(WorkbookXml(9, kSheetMostRecords).find(">Sheet1!$A$1:$K$10</definedName>"),
            std::string::npos);
}

TEST(WorkbookXmlTest, SheetsAreAsManyAsTheRecordsFillAndNamedAfterTheFirst) {
  const struct {
    std::uint64_t records;
    std::uint64_t rows_per_sheet;
    std::uint64_t sheets;
  } kCases[] = {
      {0, 3, 1},
      {3, 3, 1},
      {4, 3, 2},
      {kSheetMostRecords, kSheetMostRecords, 1},
      {kSheetMostRecords + 1, kSheetMostRecords, 2},
      {UINT32_MAX, kSheetMostRecords, 4097},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(SheetCount(c.records, c.rows_per_sheet), c.sheets) << c.records;
  }
  EXPECT_EQ(SheetName(1), "Sheet1");
  EXPECT_EQ(SheetName(2), "Contacts 2");
  EXPECT_EQ(SheetPartName(12), "xl/worksheets/sheet12.xml");
}

}  // namespace
}  // namespace pvx
