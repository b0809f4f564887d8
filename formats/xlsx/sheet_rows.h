// A worksheet's rows, one at a time, each cell's text as a spreadsheet shows
// it, in code page 437: shared strings (t="s"), inline strings
// (t="inlineStr") with their rich text runs joined and their phonetic runs
// left out, formulas' text results (t="str"), errors and dates as their
// text, booleans as TRUE and FALSE, numbers as ShownNumber() shows them.
// Excel's escapes ("_x000D_") are decoded. A cell without a reference
// stands right of the one before it, a row without a number below the one
// before it. A cell's text is bounded at kMostCellBytes; a number format
// is not applied (a date is its serial number).
#ifndef PVX_FORMATS_XLSX_SHEET_ROWS_H_
#define PVX_FORMATS_XLSX_SHEET_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/input_output.h"
#include "formats/utf8_labels.h"
#include "formats/xlsx/workbook_reading.h"
#include "formats/xlsx/xml_part_reader.h"
#include "formats/xlsx/zip_part_reader.h"

namespace pvx {

struct SheetCell {
  std::uint32_t column;  // from 0
  std::string text;      // in code page 437; never empty
  bool number;           // whether it is a number cell's value
};

// What the parse of a sheet's rows left open after a row: the start tags of
// the root and of its sheetData (with their namespaces), the end tags that
// close them, and the bytes after the row that were read but not parsed.
struct SheetRest {
  std::string open_tags;
  std::string close_tags;
  std::string unparsed;
};

struct SheetRow {
  std::uint32_t number = 0;      // from 1
  std::vector<SheetCell> cells;  // the cells with text, in the sheet's order
};

class SheetRows : private XmlHandler {
 public:
  static constexpr std::size_t kMostCellBytes = std::size_t{1} << 20;

  // Reads the part `part` of `archive`, its shared strings `strings`,
  // converting text with `converter`; all must outlive it.
  SheetRows(const WorkbookArchive& archive, const ZipEntry& part, const SharedStrings& strings,
            Utf8LabelConverter& converter);
  // Reads the bytes of `fragment` (which must outlive it), named `part_name`,
  // as a part whose every row has its number; a row without one fails, as
  // does a namespace not declared by its root or sheetData (XmlPartReader's
  // parse without namespaces).
  SheetRows(InputFile& fragment, std::string_view part_name, const SharedStrings& strings,
            Utf8LabelConverter& converter);

  // Passes over the rows numbered up to `number` (read already elsewhere)
  // without converting their text.
  void SkipRowsThrough(std::uint32_t number) { skip_through_ = number; }
  // After Next() gave a row: what reading the rest of the sheet elsewhere
  // needs; false when it cannot be told (the sheetData is not the root's
  // child). The part() is then read on from where the unparsed bytes end.
  bool TakeRest(SheetRest& rest) const;
  ZipPartReader& part() { return *part_; }
  // The numbers of the first and the last row read, with text or without; 0 for none.
  std::uint32_t first_row_number() const { return first_row_number_; }
  std::uint32_t last_row_number() const { return row_number_; }

  // Keeps only the cells of columns `kept` says are kept (by its index),
  // and none right of its end.
  void KeepColumns(std::vector<bool> kept) {
    kept_ = std::move(kept);
    kept_all_ = false;
  }

  // Reads the next row that has a cell with text. false at the end of the
  // sheet, and when it failed: failure() says why.
  bool Next(SheetRow& row);
  const ReadFailure& failure() const { return failure_; }

 private:
  void Start(std::string_view name, const char** attributes) override;
  void End(std::string_view name) override;
  void Text(std::string_view text) override;
  void StartRow(const char** attributes);
  void StartCell(const char** attributes);
  void EndCell();
  // The text the cell open in `column` stands for; false when it failed.
  bool CellText(std::uint32_t column, std::string& text, bool& number);
  // "C12" for the cell in `column` of the row open.
  std::string CellName(std::uint32_t column) const;

  const SharedStrings& strings_;
  Utf8LabelConverter& converter_;
  std::unique_ptr<ZipPartReader> part_;  // none for a fragment
  XmlPartReader reader_;
  bool numbers_required_ = false;
  std::uint32_t skip_through_ = 0;
  int depth_ = 0;               // of the elements open
  std::string root_tag_;        // the root's start tag
  std::string sheet_data_tag_;  // the sheetData's, when the root's child
  std::string_view after_row_;  // the bytes not parsed, once paused after a row
  std::vector<bool> kept_;
  bool kept_all_ = true;
  ReadFailure failure_;
  SheetRow* row_ = nullptr;  // the row being read, while Next() runs
  bool in_sheet_data_ = false;
  std::uint32_t row_number_ = 0;  // of the row open, or the last one
  std::uint32_t first_row_number_ = 0;
  std::uint32_t column_ = 0;  // of the cell open, or right of the last one
  std::string type_;          // of the cell open
  int phonetic_ = 0;          // phonetic runs open
  enum class Collecting { kNothing, kValue, kText } collecting_ = Collecting::kNothing;
  bool in_inline_ = false;
  std::string value_;  // of the cell's <v>
  std::string text_;   // of the cell's inline string, its escapes decoded
  std::string run_;    // of the <t> open
};

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_SHEET_ROWS_H_
