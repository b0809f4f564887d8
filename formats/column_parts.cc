#include "formats/column_parts.h"

#include <algorithm>

namespace pvx {

bool IsFilled(std::string_view text) {
  return text.find_first_not_of(' ') != std::string_view::npos;
}

void ColumnParts::AddColumn(std::string_view name) {
  meanings_.push_back(MeaningOfColumn(name));
  names_.emplace_back(name);
  if (!meanings_.back() && IsFilled(name) && std::ranges::find(unknown_, name) == unknown_.end()) {
    unknown_.emplace_back(name);
  }
}

void ColumnParts::AddIgnoredColumn(std::string_view name) {
  AddColumn(name);
  if (meanings_.back() && std::ranges::find(unknown_, name) == unknown_.end()) {
    unknown_.emplace_back(name);
  }
  meanings_.back().reset();
}

bool ColumnParts::NamesANameAStreetOrACity() const {
  return std::ranges::any_of(meanings_, [](const std::optional<ColumnMeaning>& meaning) {
    if (!meaning) return false;
    switch (meaning->part) {
      case kPartLastName:
      case kPartFirstName:
      case kPartFullName:
      case kPartStreet:
      case kPartCity:
        return true;
      default:
        return false;
    }
  });
}

std::string ColumnParts::ColumnList() const {
  std::string list;
  for (const std::string& name : names_) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

void ColumnParts::BeginRow(ListedContact& contact) {
  contact.Clear();
  for (Joined& joined : joined_) {
    joined.text.clear();
    joined.where.clear();
  }
}

void ColumnParts::Put(std::size_t column, std::string_view text, std::string_view where,
                      ListedContact& contact) {
  if (column >= meanings_.size() || !meanings_[column] || !IsFilled(text)) return;
  const ColumnMeaning meaning = *meanings_[column];
  if (meaning.joined_by.empty()) {
    if (contact.text[meaning.part].empty()) {
      contact.text[meaning.part] = text;
      contact.where[meaning.part] = where;
    }
    return;
  }
  Joined& joined = joined_[meaning.part];
  if (joined.text.size() + meaning.joined_by.size() + text.size() > kLongestJoined) {
    contact.Note(names_[column] + " was left out: its part was longer than 1 MiB");
    return;
  }
  if (joined.text.empty()) {
    joined.first_separator = meaning.joined_by;
    joined.where = where;
  } else {
    joined.text += meaning.joined_by;
  }
  joined.text += text;
}

bool ColumnParts::FinishRow(ListedContact& contact) {
  bool filled = false;
  for (std::size_t part = 0; part < kContactPartCount; ++part) {
    const Joined& joined = joined_[part];
    std::string& text = contact.text[part];
    if (!joined.text.empty()) {
      if (text.empty()) {
        text = joined.text;
        contact.where[part] = joined.where;
      } else {
        text.append(joined.first_separator).append(joined.text);
      }
    }
    filled = filled || !text.empty();
  }
  return filled;
}

}  // namespace pvx
