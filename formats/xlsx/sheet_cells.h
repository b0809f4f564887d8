// What a sheet's cells hold as a spreadsheet shows them: the place a cell's
// reference names, the text behind Excel's escapes, a number as it was typed.
#ifndef PVX_FORMATS_XLSX_SHEET_CELLS_H_
#define PVX_FORMATS_XLSX_SHEET_CELLS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pvx {

// A sheet has at most 16,384 columns (A to XFD) and 1,048,576 rows.
inline constexpr std::uint32_t kMostSheetColumns = 16384;
inline constexpr std::uint32_t kMostSheetRows = 1048576;

struct CellPlace {
  std::uint32_t column;  // from 0: A is 0
  std::uint32_t row;     // from 1
};

// The place `reference` names ("C12"; "c12" and "$C$12" too); nullopt for
// anything else, and for a place beyond a sheet's columns or rows.
std::optional<CellPlace> ParseCellReference(std::string_view reference);

// A row's number ("12"), from 1 to kMostSheetRows; nullopt for anything else.
std::optional<std::uint32_t> ParseRowNumber(std::string_view number);

// The column's letters, "C" for 2, "AA" for 26.
std::string ColumnLetters(std::uint32_t column);

// The sheet's name as a reference begins with it: "Sheet1!", or in quotes,
// with a quote doubled, when it holds more than letters, digits, "_" and
// "." or begins with a digit: "'My Sheet'!".
std::string SheetPrefix(std::string_view sheet);

// Replaces in UTF-8 `text` each of Excel's escapes of a character,
// "_x" four hex digits and "_" ("_x000D_" a CR, "_x005F_" a "_"), by the
// character in UTF-8; a surrogate is taken with the low surrogate escaped
// right after it, and left as it stands without one.
void DecodeExcelEscapes(std::string& text);

// A number cell's value as a spreadsheet shows it in its general format:
// a whole number below 10^15 as its digits ("2139" for "2139" and
// "2.139E3"), any other with 15 significant digits at most ("0.3" for
// "0.30000000000000004", "1E+20"); text that is no number as it stands.
std::string ShownNumber(std::string_view value);

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_SHEET_CELLS_H_
