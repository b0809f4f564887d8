#include "common/console.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace pvx {
namespace {

constexpr std::size_t kConsoleBufferSize = 4096;

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Console::Console(OutputFile& out, bool is_terminal)
    : writer_(out, kConsoleBufferSize), is_terminal_(is_terminal) {}

void Console::Write(std::string_view text) { writer_.Append(AsBytes(text)); }

void Console::Line(std::string_view text) {
  Write(text);
  Write("\n");
}

void Console::Lines(std::span<const std::string_view> lines) {
  for (const std::string_view line : lines) Line(line);
}

void Console::Flush() { writer_.Flush(); }

ProgressRow::ProgressRow(Console& console, int cursor_column, int number_column,
                         std::string_view before, std::string_view after, Now now)
    : console_(console),
      is_terminal_(console.is_terminal()),
      cursor_column_(cursor_column),
      number_column_(number_column),
      before_(before),
      after_(after),
      now_(now) {}

void ProgressRow::ShowNow() {
  if (!is_terminal_) {
    shown_ = true;
    return;
  }
  if (!shown_) {
    shown_ = true;
    Draw(false);
    return;
  }
  since_clock_check_ = 0;
  if (now_() - last_draw_ >= kRedrawInterval) Draw(false);
}

void ProgressRow::Finish() {
  if (!shown_ || drawn_) return;
  if (is_terminal_) {
    Draw(true);
    return;
  }
  WriteNumber();
  drawn_ = true;
}

std::string ProgressRow::TextBeforeNumber() const {
  if (is_terminal_) {
    // Carriage return, then cursor to the number's column (CHA).
    return "\r\x1b[" + std::to_string(number_column_) + "G" + before_;
  }
  const int blanks = std::max(number_column_ - cursor_column_, 0);
  return std::string(static_cast<std::size_t>(blanks), ' ') + before_;
}

std::string ProgressRow::TextAfterNumber() const {
  // Erases to the end of the row (EL) what a longer row with a share left there.
  return is_terminal_ && share_ ? after_ + "\x1b[K" : after_;
}

std::string ProgressRow::TextToClearNumber() const {
  // Cursor to the number's column, then erase to the end of the row (EL).
  return is_terminal_ ? "\r\x1b[" + std::to_string(number_column_) + "G\x1b[K" : "";
}

void ProgressRow::Draw(bool last) {
  const std::optional<int> percent = share_ && !last ? share_(number_) : std::nullopt;
  WriteNumber(percent ? " (" + std::to_string(*percent) + "%)" : std::string());
  console_.Flush();
  drawn_ = last || !percent;
  last_draw_ = now_();
}

void ProgressRow::WriteNumber(std::string_view share) {
  char digits[24];
  const char* const end = std::to_chars(digits, digits + sizeof digits, number_).ptr;
  console_.Write(TextBeforeNumber());
  console_.Write(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  console_.Write(share);
  console_.Write(TextAfterNumber());
}

std::optional<int> PercentOf(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return std::nullopt;
  // In long double: a count of bytes times 100 may not fit in 64 bits.
  const long double percent = static_cast<long double>(part) * 100 / whole;
  return static_cast<int>(std::min<long double>(percent, 100));
}

}  // namespace pvx
