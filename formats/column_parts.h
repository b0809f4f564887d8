// The columns of a contact list whose header names them (a CSV table's
// header row, a dBASE table's fields), and a contact put together from one
// row's cells by what each column's name means (column_names.h).
//
// A part named by several columns of its own ("Home Phone", "Business
// Phone") takes the first of them that is filled, in column order; a column
// whose meaning joins it to its part ("Middle Name", "Address line 2") goes
// behind the part's text with the meaning's bytes between, in column order,
// whichever side of the part's own column it stands. A cell is filled when it
// holds a byte other than a blank; a cell of blanks gives a part nothing.
#ifndef PVX_FORMATS_COLUMN_PARTS_H_
#define PVX_FORMATS_COLUMN_PARTS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/column_names.h"
#include "formats/contact_list.h"

namespace pvx {

// Whether `text` holds a byte other than a blank.
bool IsFilled(std::string_view text);

// `text` without its trailing blanks, looked for eight bytes at a time (a
// table's fields are mostly blanks behind their text). Inline: it is called
// for every part of every contact.
inline std::string_view WithoutTrailingBlanks(std::string_view text) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  std::size_t end = text.size();
  for (std::uint64_t word; end >= sizeof word; end -= sizeof word) {
    std::memcpy(&word, text.data() + end - sizeof word, sizeof word);
    if (word != kBlanks) break;
  }
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

class ColumnParts {
 public:
  // The most bytes a part's joined text keeps; further joined cells are left
  // out and noted, so that a row's memory stays bounded.
  static constexpr std::size_t kLongestJoined = 1 << 20;

  // Adds the next column, named `name`, read for its meaning.
  void AddColumn(std::string_view name);
  // Adds the next column, named `name`, whose cells are not read (a dBASE
  // memo field, say): it is listed among the unknown columns.
  void AddIgnoredColumn(std::string_view name);

  std::size_t columns() const { return meanings_.size(); }
  // Whether column `column` names a part.
  bool NamesAPart(std::size_t column) const { return meanings_[column].has_value(); }
  const std::optional<ColumnMeaning>& meaning(std::size_t column) const {
    return meanings_[column];
  }
  const std::string& name(std::size_t column) const { return names_[column]; }
  // Whether a column names a last, first or full name, a street or a city:
  // without one, a list holds no contact pvxin can address.
  bool NamesANameAStreetOrACity() const;
  // The columns that name no part, each name once in the order they came;
  // blank names are left out.
  const std::vector<std::string>& unknown_columns() const { return unknown_; }
  // Every column's name, parted by ", ", for a refusal.
  std::string ColumnList() const;

  // Clears `contact` and begins a row.
  void BeginRow(ListedContact& contact);
  // Takes the cell of `column`, which stood at `where`, into the row's contact.
  void Put(std::size_t column, std::string_view text, std::string_view where,
           ListedContact& contact);
  // Ends the row: each part's joined cells go behind it. Returns whether any
  // part is filled; a contact of nothing is for the caller to pass over.
  bool FinishRow(ListedContact& contact);

 private:
  // The cells a part takes behind its own column's, joined as they came.
  struct Joined {
    std::string text;
    std::string_view first_separator;  // put between the part and `text`
    std::string where;                 // of the first joined cell
  };

  std::vector<std::optional<ColumnMeaning>> meanings_;
  std::vector<std::string> names_;
  std::vector<std::string> unknown_;
  std::array<Joined, kContactPartCount> joined_;
};

}  // namespace pvx

#endif  // PVX_FORMATS_COLUMN_PARTS_H_
