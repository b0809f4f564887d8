// The contacts a sheet's rows make once its header row named the columns:
// each kept column's cell placed in its part, a part's own columns before
// those joined behind it. A number in a ZIP column of fewer than 5 digits
// (4 in a ZIP+4 column), a ZIP code whose leading zeros the spreadsheet
// dropped, gets them back, and the contact is noted. A part that columns
// join keeps at most ColumnParts::kLongestJoined bytes. Making a contact
// changes nothing, so that threads may share one.
#ifndef PVX_FORMATS_XLSX_SHEET_CONTACTS_H_
#define PVX_FORMATS_XLSX_SHEET_CONTACTS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/column_names.h"
#include "formats/contact_list.h"
#include "formats/xlsx/sheet_rows.h"

namespace pvx {

class SheetContacts {
 public:
  struct Column {
    std::uint32_t column;
    ColumnMeaning meaning;
    std::string name;  // as the header row gives it
  };

  // `prefix` is the sheet's name as a place begins with it, "Sheet1!", in
  // code page 437; `columns` are in the order of the sheet.
  void Set(std::string prefix, std::vector<Column> columns);
  const std::string& prefix() const { return prefix_; }

  // Makes `row` into `contact`, which must be clear, with where each part
  // and the contact stood, taking the cells' text; false when it holds no
  // text but blanks.
  bool Make(SheetRow& row, ListedContact& contact) const;

 private:
  // `row` is the row's number in digits.
  void Place(std::size_t column, std::string& text, std::string_view row,
             ListedContact& contact) const;

  std::string prefix_;
  std::vector<Column> columns_;
  std::vector<std::string> places_;  // each column's place but for the row, "Sheet1!C"
};

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_SHEET_CONTACTS_H_
