#include "formats/xlsx/sheet_contacts.h"

#include <algorithm>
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

void SheetContacts::Place(const Column& column, std::string text, std::uint32_t row,
                          ListedContact& contact) const {
  const ContactPart part = column.meaning.part;
  std::string& into = contact.text[part];
  if (into.empty()) {
    into = std::move(text);
    std::string& where = contact.where[part];
    where.append(prefix_).append(ColumnLetters(column.column)).append(std::to_string(row));
  } else if (!column.meaning.joined_by.empty()) {
    // Cells that name one shared string may be many: the part is bounded as in a CSV table.
    if (into.size() + column.meaning.joined_by.size() + text.size() > ColumnParts::kLongestJoined) {
      contact.Note(column.name + " was left out: its part was longer than 1 MiB");
      return;
    }
    into.append(column.meaning.joined_by).append(text);
  }
}

bool SheetContacts::Make(const SheetRow& row, ListedContact& contact) const {
  // Each column's cell, the rows' cells being few and in the columns' order.
  std::vector<const SheetCell*> cells(columns_.size(), nullptr);
  for (const SheetCell& cell : row.cells) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i].column == cell.column) cells[i] = &cell;
    }
  }
  // A part's own columns first, then those that go behind it.
  for (const bool joined : {false, true}) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Column& column = columns_[i];
      if (cells[i] == nullptr || column.meaning.joined_by.empty() == joined) continue;
      std::string text = cells[i]->text;
      const std::size_t digits = ZipDigits(column.meaning.part);
      if (cells[i]->number && AllDigits(text) && text.size() < digits) {
        const std::string padded = std::string(digits - text.size(), '0') + text;
        contact.Note(column.name + " was the number " + text + ", read as " + padded);
        text = padded;
      }
      Place(column, std::move(text), row.number, contact);
    }
  }
  if (std::ranges::all_of(contact.text, IsBlankText)) return false;
  contact.start.append(prefix_).append("A").append(std::to_string(row.number));
  return true;
}

}  // namespace pvx
