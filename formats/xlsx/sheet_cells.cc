#include "formats/xlsx/sheet_cells.h"

#include <charconv>
#include <cmath>
#include <cstddef>

namespace pvx {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::uint32_t> HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// The character of the escape at the start of `text`, or nullopt when
// `text` does not begin with one.
std::optional<char32_t> EscapeAt(std::string_view text) {
  if (text.size() < 7 || text[0] != '_' || text[1] != 'x' || text[6] != '_') {
    return std::nullopt;
  }
  char32_t letter = 0;
  for (std::size_t i = 2; i < 6; ++i) {
    const std::optional<std::uint32_t> digit = HexDigit(text[i]);
    if (!digit) return std::nullopt;
    letter = letter * 16 + *digit;
  }
  return letter;
}

void PutUtf8(std::string& out, char32_t letter) {
  if (letter < 0x80) {
    out += static_cast<char>(letter);
  } else if (letter < 0x800) {
    out += static_cast<char>(0xC0 | (letter >> 6));
    out += static_cast<char>(0x80 | (letter & 0x3F));
  } else if (letter < 0x10000) {
    out += static_cast<char>(0xE0 | (letter >> 12));
    out += static_cast<char>(0x80 | ((letter >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (letter & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (letter >> 18));
    out += static_cast<char>(0x80 | ((letter >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((letter >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (letter & 0x3F));
  }
}

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c < 0xE000; }

}  // namespace

std::optional<CellPlace> ParseCellReference(std::string_view reference) {
  std::size_t at = reference.starts_with('$') ? 1 : 0;
  std::uint32_t column = 0;
  const std::size_t letters_start = at;
  for (; at < reference.size() && at - letters_start < 3; ++at) {
    const char c = reference[at];
    const char capital = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (capital < 'A' || capital > 'Z') break;
    column = column * 26 + static_cast<std::uint32_t>(capital - 'A' + 1);
  }
  if (at == letters_start || column > kMostSheetColumns) return std::nullopt;
  if (at < reference.size() && reference[at] == '$') ++at;
  const std::optional<std::uint32_t> row = ParseRowNumber(reference.substr(at));
  if (!row) return std::nullopt;
  return CellPlace{column - 1, *row};
}

std::optional<std::uint32_t> ParseRowNumber(std::string_view number) {
  std::uint32_t row = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), row);
  if (error != std::errc() || end != number.data() + number.size() || number.starts_with('0') ||
      row == 0 || row > kMostSheetRows) {
    return std::nullopt;
  }
  return row;
}

std::string ColumnLetters(std::uint32_t column) {
  std::string letters;
  for (std::uint32_t rest = column + 1; rest > 0; rest = (rest - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (rest - 1) % 26));
  }
  return letters;
}

std::string SheetPrefix(std::string_view sheet) {
  bool plain = !sheet.empty() && !IsDigit(sheet.front());
  for (const char c : sheet) {
    plain = plain && (IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
                      c == '.');
  }
  if (plain) return std::string(sheet) + "!";
  std::string quoted = "'";
  for (const char c : sheet) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'!";
}

void DecodeExcelEscapes(std::string& text) {
  if (text.find("_x") == std::string::npos) return;
  std::string decoded;
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<char32_t> letter = EscapeAt(std::string_view(text).substr(at));
    if (!letter || IsLowSurrogate(*letter)) {
      decoded += text[at++];
      continue;
    }
    if (!IsHighSurrogate(*letter)) {
      PutUtf8(decoded, *letter);
      at += 7;
      continue;
    }
    const std::optional<char32_t> low = EscapeAt(std::string_view(text).substr(at + 7));
    if (!low || !IsLowSurrogate(*low)) {
      decoded += text[at++];
      continue;
    }
    PutUtf8(decoded, 0x10000 + ((*letter - 0xD800) << 10) + (*low - 0xDC00));
    at += 14;
  }
  text = std::move(decoded);
}

std::string ShownNumber(std::string_view value) {
  double number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number)) {
    return std::string(value);
  }
  char digits[32];
  if (std::fabs(number) < 1e15 && number == std::trunc(number)) {
    const long long whole = static_cast<long long>(number);
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, whole).ptr);
  }
  std::string shown(
      digits,
      std::to_chars(digits, digits + sizeof digits, number, std::chars_format::general, 15).ptr);
  for (char& c : shown) c = c == 'e' ? 'E' : c;
  return shown;
}

}  // namespace pvx
