#include "formats/xlsx/workbook_xml.h"

#include <gtest/gtest.h>

#include <string>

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
      {"an underscore that would begin an escape", "x_x0041_y_x00_", "<t>x_x005F_x0041_y_x00_</t>"},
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

TEST(WorkbookXmlTest, BlankFieldsHaveNoCellNorBlankRecordsARowAndRowsAreNumberedAfterTheNames) {
  EXPECT_EQ(Row({}, 41), "");
  EXPECT_EQ(Row({.phone = "6175551234", .zip_code = "02139"}, 1048575),
            "<row r=\"1048576\"><c r=\"D1048576\" t=\"inlineStr\"><is><t>617-555-1234</t></is></c>"
            "<c r=\"H1048576\" t=\"inlineStr\"><is><t>02139</t></is></c></row>");
}

TEST(WorkbookXmlTest, LongestRowFitsItsBound) {
  // Every byte a CR: its escape is the longest.
  const std::string crs(60, '\r');
  const TestContact all_escaped{crs, crs, crs, crs, crs, crs, crs, crs, crs, crs, crs};
  EXPECT_LE(Row(all_escaped, kXlsxMostRecords).size(), kMostSheetRowBytes);
  EXPECT_GT(Row(all_escaped, kXlsxMostRecords).size(), kMostSheetRowBytes * 8 / 10);
}

TEST(WorkbookXmlTest, FilterCoversTheNamesAndEveryRow) {
  EXPECT_NE(SheetTail(0).find("<autoFilter ref=\"A1:K1\"/>"), std::string::npos);
  EXPECT_NE(SheetTail(9).find("<autoFilter ref=\"A1:K10\"/>"), std::string::npos);
  EXPECT_NE(WorkbookXml(9).find(">Sheet1!$A$1:$K$10</definedName>"), std::string::npos);
}

}  // namespace
}  // namespace pvx
