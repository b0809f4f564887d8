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
  Write("\r\n");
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
    Draw();
    return;
  }
  since_clock_check_ = 0;
  if (now_() - last_draw_ >= kRedrawInterval) Draw();
}

void ProgressRow::Finish() {
  if (!shown_ || drawn_) return;
  if (is_terminal_) {
    Draw();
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

std::string ProgressRow::TextToClearNumber() const {
  // Cursor to the number's column, then erase to the end of the row (EL).
  return is_terminal_ ? "\r\x1b[" + std::to_string(number_column_) + "G\x1b[K" : "";
}

void ProgressRow::Draw() {
  WriteNumber();
  console_.Flush();
  drawn_ = true;
  last_draw_ = now_();
}

void ProgressRow::WriteNumber() {
  char digits[24];
  const char* const end = std::to_chars(digits, digits + sizeof digits, number_).ptr;
  console_.Write(TextBeforeNumber());
  console_.Write(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  console_.Write(after_);
}

}  // namespace pvx
