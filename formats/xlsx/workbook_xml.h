// The parts of the workbook that pvxout writes (an Office Open XML
// spreadsheet, a ZIP archive of XML parts): a sheet, "Sheet1", or as many as
// the records fill ("Contacts 2", ...), whose first row holds the table's column names
// (kContactColumns) in bold, frozen, with a filter over the rows written, then one row per contact
// record. Every cell is an inline text cell (t="inlineStr"), so there is no table of shared strings
// to hold in memory; a blank field has no cell. Each column is as wide as its field, and at least
// its name and the filter's button. Nothing in them depends on the time: the same records make the
// same parts.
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

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/contact_columns.h"
#include "formats/contact_text.h"

namespace pvx {

// A sheet holds at most 1,048,576 rows; the first is the column names'.
inline constexpr std::uint32_t kSheetMostRecords = 1048576 - 1;

// The name of the `sheet`-th sheet, from 1: "Sheet1", then "Contacts 2",
// "Contacts 3", ...
std::string SheetName(std::uint64_t sheet);
// The part that holds the `sheet`-th sheet: "xl/worksheets/sheet<sheet>.xml".
std::string SheetPartName(std::uint64_t sheet);
// The sheets that `records` records fill at `rows_per_sheet` (at least 1)
// records a sheet: one at least, the last holding the rest.
std::uint64_t SheetCount(std::uint64_t records, std::uint64_t rows_per_sheet);

// A part of the archive besides the sheets and the workbook part.
struct WorkbookPart {
  std::string_view name;
  std::string text;
  bool lists_sheets;  // whether the text depends on the number of sheets
};
// In the order of the archive, for a workbook of `sheets` sheets: the content
// types, the package's relationships, the document's properties and the
// workbook's relationships and styles. Those of one sheet are the same in
// every workbook of one sheet.
std::vector<WorkbookPart> LeadingParts(std::uint64_t sheets);

// The part that every workbook holds and no other Office file does.
inline constexpr std::string_view kXlsxWorkbookPart = "xl/workbook.xml";

// The workbook part (kXlsxWorkbookPart) of the sheets that `records` records
// fill at `rows_per_sheet` a sheet (SheetCount); each sheet's filter
// (_xlnm._FilterDatabase, local to it) names the rows of its records.
std::string WorkbookXml(std::uint64_t records, std::uint64_t rows_per_sheet);

// The `sheet`-th sheet up to its first row and that row, the column names';
// only the first sheet is the one selected.
std::string SheetHead(std::uint64_t sheet);
// A sheet after the row of its `records` records: its filter.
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
