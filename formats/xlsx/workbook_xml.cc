/*
 * Makes the XML of a contact workbook's parts, from fixed pieces joined with what depends on the
 * counts of sheets and records. A sheet's XML is SheetHead(), then an AppendSheetRow() for each
 * record, then SheetTail(), each continuing the elements the one before left open. The other parts
 * name those sheets, so part names, sheet names, relationship ids and filter ranges must come out
 * alike wherever they are written. Rows and cells are written through a bare pointer that each
 * step moves on, with no check of the room left; the caller provides it.
 */
#include "formats/xlsx/workbook_xml.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace pvx {
namespace {

constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Left without its end tag: LeadingParts() adds an Override for each sheet and then closes it.
constexpr std::string_view kContentTypes =
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)"
    R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)";
// Begins with the quote that ends the PartName value written before it; the sheet pieces of the
// relationships are cut the same way.
constexpr std::string_view kSheetContentType =
    R"(" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";

// These targets are relative to the archive's root, while those of the workbook's relationships
// are relative to "xl/".
constexpr std::string_view kPackageRelationships =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>)"
    R"(</Relationships>)";

constexpr std::string_view kRelationshipsStart =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
// The folder is part of this piece, so LeadingParts() appends just the file name, "sheet1.xml",
// from the part's full name.
constexpr std::string_view kSheetRelationshipType =
    R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/)";
constexpr std::string_view kStylesRelationship =
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";

// No creator and no dates, so that the same records make the same bytes.
constexpr std::string_view kCoreProperties =
    R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
    R"(<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy></cp:coreProperties>)";

// Stops right before the number of worksheets, which LeadingParts() fills in.
constexpr std::string_view kAppPropertiesStart =
    R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)"
    R"(<Application>pvxout</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>)"
    R"(<HeadingPairs><vt:vector size="2" baseType="variant"><vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>)";
constexpr std::string_view kAppPropertiesEnd =
    R"(</vt:vector></TitlesOfParts>)"
    R"(<LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged></Properties>)";

// Two cell formats: 0, the default, and 1, bold, the column names'.
constexpr std::string_view kStyles =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font>)"
    R"(<font><b/><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(<dxfs count="0"/><tableStyles count="0" defaultTableStyle="TableStyleMedium9" defaultPivotStyle="PivotStyleLight16"/>)"
    R"(</styleSheet>)";

// A part's text with its declaration.
std::string Declared(std::string_view text) {
  return std::string(kXmlDeclaration) + std::string(text);
}

// The frozen first row, then the columns' widths; Excel adds its padding to each.
constexpr std::string_view kSheetStart =
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheetViews><sheetView)";
// Only the first sheet is shown on opening.
constexpr std::string_view kSelected = R"( tabSelected="1")";
// Continues the sheetView tag that kSheetStart leaves open, so that kSelected can go in between as
// an attribute. It ends with the cols element open for SheetHead() to fill.
constexpr std::string_view kSheetView =
    R"( workbookViewId="0">)"
    R"(<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/><selection pane="bottomLeft"/>)"
    R"(</sheetView></sheetViews><sheetFormatPr defaultRowHeight="15"/><cols>)";
// Joined on as text after the whole number, so a width of 12 is written "12.7109375" without
// formatting a floating-point number.
constexpr std::string_view kColumnPadding = ".7109375";
// The filter's button takes about two characters of the name's cell.
constexpr std::size_t kFilterButtonWidth = 2;

// The schema fixes the order of a worksheet's elements: the margins must come after the
// autoFilter.
constexpr std::string_view kPageMargins =
    R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)";

// Good for columns 0 to 25 ('A' to 'Z'); the assertion below keeps the table of columns within
// that.
constexpr char ColumnLetter(std::size_t column) { return static_cast<char>('A' + column); }
static_assert(kContactColumns.size() <= 26, "every column is named by one letter");
constexpr char kLastColumn = ColumnLetter(kContactColumns.size() - 1);

// Returns the position after the copied text, so calls nest: the innermost writes first.
char* Put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// The row's number, from 1, in decimal.
struct RowNumber {
  // The largest 64-bit number has 20 digits, so `digits` always has room and the conversion cannot
  // fail.
  explicit RowNumber(std::uint64_t row)
      : length(static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, row).ptr -
                                        digits)) {}
  // The view points into this object and must not outlive it.
  std::string_view text() const { return {digits, length}; }
  char digits[20];
  std::size_t length;
};

// The range of the column names and the rows of `records` records.
std::string FilterRange(std::uint64_t records, std::string_view dollar) {
  // Row 1 holds the column names, hence one row more than records: 10 records end at row 11, and
  // none leave the range at row 1 alone. `dollar` is "$" for the absolute reference of a defined
  // name and empty for the autoFilter's.
  return std::string(dollar) + "A" + std::string(dollar) + "1:" + std::string(dollar) +
         kLastColumn + std::string(dollar) + std::string(RowNumber(records + 1).text());
}

// Whether XML readers would drop the blank, tab or LF that `c` is at the
// text's start or end, unless told to keep them.
bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether the "_" that `text` begins with would begin, once the text is
// escaped, a character escape as some reader decodes one: "_x" or "_X", one or
// more hex digits, then a "_", which the escape of a CR or of a "_" that
// follows begins as well.
bool BeginsEscapeLike(std::string_view text) {
  // The shortest such text has four characters, as "_x0_". The caller has already seen the "_" at
  // index 0.
  if (text.size() < 4 || (text[1] != 'x' && text[1] != 'X')) return false;
  std::size_t end = 2;
  while (end < text.size() && IsHexDigit(text[end])) ++end;
  // An end of 2 means no hex digit followed, as in "_xyz_". A CR counts as the closing "_" because
  // it is written "_x000D_": "_x0" and a CR would come out as "_x0_x000D_", which holds "_x0_".
  return end > 2 && end < text.size() && (text[end] == '_' || text[end] == '\r');
}

// Writes `text` as a text element, escaped.
char* PutCellText(char* at, std::string_view text) {
  // The text must not be empty, as its first and last characters are looked at. CR needs no place
  // among the blanks, since it is written as an escape.
  at = Put(at, IsXmlSpace(text.front()) || IsXmlSpace(text.back()) ? R"(<t xml:space="preserve">)"
                                                                   : "<t>");
  // Most text needs no escape.
  std::size_t plain = 0;
  // `plain` is where the text not yet copied begins. For "a&b" the "&" at index 1 makes the loop
  // write "a" and "&amp;" and set `plain` to 2; the "b" is written after the loop.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string_view escape;
    switch (c) {
      case '&':
        escape = "&amp;";
        break;
      case '<':
        escape = "&lt;";
        break;
      case '>':
        escape = "&gt;";
        break;
      // A CR written as it is would reach the reader as LF, because XML parsers normalize line
      // ends; Excel's own escape keeps it.
      case '\r':
        escape = "_x000D_";
        break;
      case '_':
        // Escaping just this "_" is enough: "_x0041_" is written "_x005F_x0041_", which decodes to
        // the original text and not to "A". Other underscores stay as they are.
        if (BeginsEscapeLike(text.substr(i))) escape = "_x005F_";
        break;
      default:
        break;
    }
    if (escape.empty()) continue;
    at = Put(Put(at, text.substr(plain, i - plain)), escape);
    plain = i + 1;
  }
  // Writes what follows the last escape, or the whole text when nothing was escaped.
  return Put(Put(at, text.substr(plain)), "</t>");
}

// Writes the cell of `text` in `column` of the row numbered `row`; "s" is its format's attribute.
char* PutCell(char* at, std::size_t column, std::string_view row, std::string_view format,
              std::string_view text) {
  at = Put(at, R"(<c r=")");
  *at++ = ColumnLetter(column);
  // `format` comes before the quote that ends the reference, so it must begin with a quote of its
  // own and leave its last one out. The heading's format gives r="A1" s="1" t="inlineStr"; an
  // empty one gives r="A5" t="inlineStr".
  at = Put(Put(Put(at, row), format), R"(" t="inlineStr"><is>)");
  return Put(PutCellText(at, text), "</is></c>");
}

}  // namespace

std::string SheetName(std::uint64_t sheet) {
  // Names from the second sheet on contain a blank, which is why WorkbookXml() quotes them in
  // references.
  return sheet == 1 ? "Sheet1" : "Contacts " + std::to_string(sheet);
}

std::string SheetPartName(std::uint64_t sheet) {
  return "xl/worksheets/sheet" + std::to_string(sheet) + ".xml";
}

std::uint64_t SheetCount(std::uint64_t records, std::uint64_t rows_per_sheet) {
  // `rows_per_sheet` must be at least 1. No records still make one sheet, as WorkbookSheets begins
  // its first at once. With 1000 rows a sheet, 1000 records take 1 sheet, 1001 take 2 and 2000
  // take 999 + 1000 over 1000, plus 1, which is 2. Subtracting first avoids the overflow that
  // rounding up by addition could have.
  return records <= rows_per_sheet ? 1 : (records - 1) / rows_per_sheet + 1;
}

std::vector<WorkbookPart> LeadingParts(std::uint64_t sheets) {
  std::string types = Declared(kContentTypes);
  std::string relationships = Declared(kRelationshipsStart);
  std::string titles;
  for (std::uint64_t sheet = 1; sheet <= sheets; ++sheet) {
    const std::string part = SheetPartName(sheet);
    types += R"(<Override PartName="/)" + part + std::string(kSheetContentType);
    // rId2 is the styles', as it was when a workbook had one sheet.
    relationships += R"(<Relationship Id="rId)" + std::to_string(sheet == 1 ? 1 : sheet + 1) +
                     std::string(kSheetRelationshipType) + part.substr(part.rfind('/') + 1) +
                     R"("/>)";
    // Added in the first round so that it appears once. Three sheets thus have the ids rId1, rId3
    // and rId4, and WorkbookXml() must number them by the same rule.
    if (sheet == 1) relationships += kStylesRelationship;
    titles += "<vt:lpstr>" + SheetName(sheet) + "</vt:lpstr>";
  }
  const std::string count = std::to_string(sheets);
  std::vector<WorkbookPart> parts;
  // The last value of each part is true where its text depends on `sheets`, and false where the
  // text is fixed.
  parts.push_back({"[Content_Types].xml", types + "</Types>", true});
  parts.push_back({"_rels/.rels", Declared(kPackageRelationships), false});
  // The count appears twice, as the number of worksheets and as the size of the list of titles;
  // both must equal the number of titles.
  parts.push_back({"docProps/app.xml",
                   Declared(kAppPropertiesStart) + count +
                       R"(</vt:i4></vt:variant></vt:vector></HeadingPairs>)"
                       R"(<TitlesOfParts><vt:vector size=")" +
                       count + R"(" baseType="lpstr">)" + titles + std::string(kAppPropertiesEnd),
                   true});
  parts.push_back({"docProps/core.xml", Declared(kCoreProperties), false});
  parts.push_back({"xl/_rels/workbook.xml.rels", relationships + "</Relationships>", true});
  parts.push_back({"xl/styles.xml", Declared(kStyles), false});
  return parts;
}

std::string WorkbookXml(std::uint64_t records, std::uint64_t rows_per_sheet) {
  const std::uint64_t sheets = SheetCount(records, rows_per_sheet);
  std::string listed;
  std::string filters;
  for (std::uint64_t sheet = 1; sheet <= sheets; ++sheet) {
    const std::string number = std::to_string(sheet);
    const std::string name = SheetName(sheet);
    listed += R"(<sheet name=")" + name + R"(" sheetId=")" + number + R"(" r:id="rId)" +
              std::to_string(sheet == 1 ? 1 : sheet + 1) + R"("/>)";
    // Each filter needs its range named; a name with a blank is quoted.
    const std::uint64_t on_sheet =
        sheet < sheets ? rows_per_sheet : records - (sheets - 1) * rows_per_sheet;
    // localSheetId is the sheet's position from 0, while sheetId counts from 1. The last sheet's
    // range covers the remainder: 2500 records at 1000 a sheet leave 500 for the third, whose
    // range ends at row 501.
    filters += R"(<definedName name="_xlnm._FilterDatabase" localSheetId=")" +
               std::to_string(sheet - 1) + R"(" hidden="1">)" +
               (sheet == 1 ? name : "'" + name + "'") + "!" + FilterRange(on_sheet, "$") +
               "</definedName>";
  }
  // The elements stand in the order the schema asks for: sheets, then defined names, then
  // calculation settings. There is at least one sheet, so neither list is empty.
  return std::string(kXmlDeclaration) +
         R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<fileVersion appName="xl" lastEdited="4" lowestEdited="4" rupBuild="4505"/>)"
         R"(<workbookPr defaultThemeVersion="124226"/>)"
         R"(<bookViews><workbookView xWindow="240" yWindow="15" windowWidth="16095" windowHeight="9660"/></bookViews>)"
         R"(<sheets>)" +
         listed + R"(</sheets><definedNames>)" + filters +
         R"(</definedNames><calcPr calcId="124519" fullCalcOnLoad="1"/></workbook>)";
}

std::string SheetHead(std::uint64_t sheet) {
  std::string head = std::string(kXmlDeclaration) + std::string(kSheetStart) +
                     std::string(sheet == 1 ? kSelected : "") + std::string(kSheetView);
  for (std::size_t column = 0; column < kContactColumns.size(); ++column) {
    const std::string number = std::to_string(column + 1);
    // Wide enough for the longest value and for the name beside its button: a length of 5 and a
    // name of 7 characters give 9.
    const std::size_t width =
        std::max(kContactColumns[column].length,
                 kContactColumns[column].field.name.size() + kFilterButtonWidth);
    head += R"(<col min=")" + number + R"(" max=")" + number + R"(" width=")" +
            std::to_string(width) + std::string(kColumnPadding) + R"(" customWidth="1"/>)";
  }
  // The sheetData element stays open for the rows; SheetTail() closes it.
  head += R"(</cols><sheetData><row r="1">)";
  // PutCell() does not check for room. The markup of a heading cell takes 50 bytes, so a name may
  // take 206 once escaped.
  char cell[256];
  for (std::size_t column = 0; column < kContactColumns.size(); ++column) {
    // PutCell() returns the end of the cell, which with `cell` makes the range to append; the cell
    // is fully written before append() runs.
    head.append(cell, PutCell(cell, column, "1", R"(" s="1)", kContactColumns[column].field.name));
  }
  return head += "</row>";
}

std::string SheetTail(std::uint64_t records) {
  // `records` counts this sheet's records, not the workbook's, and must be the count behind the
  // sheet's defined name in WorkbookXml(), so that both ranges agree.
  return R"(</sheetData><autoFilter ref=")" + FilterRange(records, "") + R"("/>)" +
         std::string(kPageMargins) + "</worksheet>";
}

char* AppendSheetRow(char* start, std::uint64_t number, ContactText& text) {
  // `number` counts from 1 on its own sheet; the row is one further down, below the column names.
  const RowNumber row(number + 1);
  // Marks where the first cell would go. If nothing was written past it, `start` is returned, and
  // the row's start tag is left behind to be overwritten by the next row.
  char* const cells = Put(Put(Put(start, R"(<row r=")"), row.text()), R"(">)");
  char* at = cells;
  for (std::size_t column = 0; column < kContactColumns.size(); ++column) {
    const std::string_view field = text.Text(static_cast<ColumnIndex>(column));
    // Empty fields get no cell, which PutCellText() relies on. Columns stay right all the same,
    // since each cell carries its own reference.
    if (!field.empty()) at = PutCell(at, column, row.text(), "", field);
  }
  // A record of blank fields leaves its row out, as a sheet leaves out every empty row.
  return at == cells ? start : Put(at, "</row>");
}

}  // namespace pvx
