// The parts of the workbook that pvxout writes (an Office Open XML
// spreadsheet, a ZIP archive of XML parts): one sheet, "Sheet1", whose first
// row holds the table's column names (kContactColumns) in bold, frozen, with a
// filter over the rows written, then one row per contact record. Every
// cell is an inline text cell (t="inlineStr"), so there is no table of
// shared strings to hold in memory; a blank field has no cell. Each column
// is as wide as its field, and at least its name and the filter's button.
// Nothing in them depends on the time: the same records make the same
// parts.
//
// A cell's text is ContactText's, XML-escaped: "&", "<" and ">" as entities,
// a CR as "_x000D_" (an XML reader would read a CR as an LF), and as
// "_x005F_" every "_" that would begin, in the text so escaped, anything that
// a reader might decode as such an escape: "_x" or "_X", one or more hex
// digits and a "_" (one of the text's or the first of the next escape, as in
// "_x0041" then a CR), since readers differ in the lengths and cases they
// decode; so Excel, openpyxl and LibreOffice read the text as it was
// written. Text that begins or ends with a blank, a tab or an LF is
// marked xml:space="preserve". ContactText leaves no other control byte, so
// every character is one that XML 1.0 holds.
#ifndef PVX_FORMATS_XLSX_WORKBOOK_XML_H_
#define PVX_FORMATS_XLSX_WORKBOOK_XML_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/contact_columns.h"
#include "formats/contact_text.h"

namespace pvx {

// A sheet holds at most 1,048,576 rows; the first is the column names'.
inline constexpr std::uint32_t kXlsxMostRecords = 1048576 - 1;

inline constexpr std::string_view kSheetPart = "xl/worksheets/sheet1.xml";

// A part that is the same in every workbook.
struct FixedPart {
  std::string_view name;
  std::string_view text;
};
// In the order of the archive: the content types, the package's and the
// workbook's relationships, the document's properties and the styles.
extern const std::array<FixedPart, 6> kFixedParts;

// The part that every workbook holds and no other Office file does.
inline constexpr std::string_view kXlsxWorkbookPart = "xl/workbook.xml";

// The workbook part (kXlsxWorkbookPart), whose filter names the rows of `records` records.
std::string WorkbookXml(std::uint64_t records);

// The sheet up to its first row and that row, the column names'.
std::string SheetHead();
// The sheet after the row of `records` records: its filter.
std::string SheetTail(std::uint64_t records);

// The longest row: its tags, a cell of every field, and the text of each
// whose every byte of the code page became its longest escape, "_x000D_"
// or "_x005F_" (a letter takes at most three bytes in UTF-8, "&amp;" five).
inline constexpr std::size_t kMostEscapedBytesPerByte = 7;
inline constexpr std::size_t kMostRowNumberDigits = 7;  // 1048576
inline constexpr std::size_t kMostSheetRowBytes =
    std::string_view(R"(<row r="">)").size() + kMostRowNumberDigits +
    std::string_view("</row>").size() +
    kContactColumns.size() *
        (std::string_view(R"(<c r="" t="inlineStr"><is></is></c>)").size() + 1 +
         kMostRowNumberDigits + std::string_view(R"(<t xml:space="preserve"></t>)").size()) +
    kColumnsLength * kMostEscapedBytesPerByte;

// Writes the row of the record in `text` (Load()ed), the `number`-th from 1,
// at `at`, which has room for kMostSheetRowBytes; returns the row's end. A
// record whose every field is blank has no row.
char* AppendSheetRow(char* at, std::uint64_t number, ContactText& text);

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_WORKBOOK_XML_H_
