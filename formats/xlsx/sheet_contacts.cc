#include "formats/xlsx/sheet_contacts.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <string_view>
#include <utility>

#include "formats/column_parts.h"
#include "formats/xlsx/sheet_cells.h"

namespace pvx {
namespace {

// The digits a ZIP code's column and a ZIP+4's hold; 0 for other columns.
std::size_t ZipDigits(ContactPart part) {
  return part == kPartZipCode ? 5 : part == kPartZip4 ? 4 : 0;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// As for the other lists: a tab is text, which pvxin keeps in a record.
bool IsBlankText(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == ' '; });
}

}  // namespace

void SheetContacts::Set(std::string prefix, std::vector<Column> columns) {
  prefix_ = std::move(prefix);
  columns_ = std::move(columns);
  places_.clear();
  for (const Column& column : columns_) places_.push_back(prefix_ + ColumnLetters(column.column));
}

void SheetContacts::Place(std::size_t column, std::string& text, std::string_view row,
                          ListedContact& contact) const {
  const ColumnMeaning& meaning = columns_[column].meaning;
  std::string& into = contact.text[meaning.part];
  if (into.empty()) {
    into.swap(text);
    contact.where[meaning.part].append(places_[column]).append(row);
  } else if (!meaning.joined_by.empty()) {
    // Cells that name one shared string may be many: the part is bounded as in a CSV table.
    if (into.size() + meaning.joined_by.size() + text.size() > ColumnParts::kLongestJoined) {
      contact.Note(columns_[column].name + " was left out: its part was longer than 1 MiB");
      return;
    }
    into.append(meaning.joined_by).append(text);
  }
}

bool SheetContacts::Make(SheetRow& row, ListedContact& contact) const {
  // Each column's cell, the rows' cells being few and in the columns' order;
  // a sheet's columns are mostly few enough to be looked up without memory taken.
  constexpr std::size_t kFewColumns = 32;
  std::array<SheetCell*, kFewColumns> few{};
  std::vector<SheetCell*> many(columns_.size() > kFewColumns ? columns_.size() : 0);
  const std::span<SheetCell*> cells =
      many.empty() ? std::span(few).first(columns_.size()) : std::span(many);
  for (SheetCell& cell : row.cells) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i].column == cell.column) cells[i] = &cell;
    }
  }
  char digits[16];
  const std::string_view number(
      digits, static_cast<std::size_t>(
                  std::to_chars(digits, digits + sizeof digits, row.number).ptr - digits));
  // A part's own columns first, then those that go behind it.
  for (const bool joined : {false, true}) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Column& column = columns_[i];
      if (cells[i] == nullptr || column.meaning.joined_by.empty() == joined) continue;
      std::string& text = cells[i]->text;
      const std::size_t digits_kept = ZipDigits(column.meaning.part);
      if (cells[i]->number && AllDigits(text) && text.size() < digits_kept) {
        const std::string padded = std::string(digits_kept - text.size(), '0') + text;
        contact.Note(column.name + " was the number " + text + ", read as " + padded);
        text = padded;
      }
      Place(i, text, number, contact);
    }
  }
  if (std::ranges::all_of(contact.text, IsBlankText)) return false;
  contact.start.append(prefix_).append("A").append(number);
  return true;
}

}  // namespace pvx
