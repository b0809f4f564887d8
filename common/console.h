// Console output of both programs: bytes to standard output (or any
// OutputFile in tests), and the in-place progress row.
#ifndef PVX_COMMON_CONSOLE_H_
#define PVX_COMMON_CONSOLE_H_

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/buffered_io.h"

namespace pvx {

class Console {
 public:
  // `is_terminal` says whether the output is a terminal, which may be moved on by cursor control.
  Console(OutputFile& out, bool is_terminal);

  // Writes the bytes as they are.
  void Write(std::string_view text);
  // Writes `text` and a CR LF line end.
  void Line(std::string_view text = {});
  // Writes each of `lines` as Line() does.
  void Lines(std::span<const std::string_view> lines);
  // Passes everything written so far on to the output; a console that cannot
  // be written to is not the user's data, so its errors are not reported.
  void Flush();
  bool is_terminal() const { return is_terminal_; }

 private:
  BufferedWriter writer_;
  bool is_terminal_;
};

// The number of the record in hand, shown on the console's current row.
//
// The row has been written up to `cursor_column` (the column the cursor is in,
// counted from 1); each number is shown as `before`, its decimal digits and
// `after`, starting at `number_column`. On a terminal the number is redrawn in
// place, at most every `kRedrawInterval`, and always by Finish(). Elsewhere no
// cursor control is written: Finish() pads the row with blanks up to
// `number_column` and prints the last number once, so the transcript reads
// like the screen at the end. Finish() writes nothing when no number was shown.
class ProgressRow {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = Clock::time_point (*)();
  static constexpr std::chrono::milliseconds kRedrawInterval{100};

  ProgressRow(Console& console, int cursor_column, int number_column, std::string_view before,
              std::string_view after, Now now = &Clock::now);

  // Inline: it is called for every record, and mostly only counts.
  void Show(std::uint64_t number) {
    number_ = number;
    drawn_ = false;
    if (shown_ && (!is_terminal_ || ++since_clock_check_ < kShowsPerClockCheck)) return;
    ShowNow();
  }
  // Shows `number`, the last of a batch of records: as Show(), but on a
  // terminal the clock is read at once, since batches come far less often.
  void ShowBatchEnd(std::uint64_t number) {
    since_clock_check_ = kShowsPerClockCheck;
    Show(number);
  }
  void Finish();
  // Whether a number has been shown.
  bool shown() const { return shown_; }
  // What Finish() writes before the digits of the last number and after
  // them, for a caller that must show it without the console (from a signal
  // handler, say).
  std::string TextBeforeNumber() const;
  const std::string& TextAfterNumber() const { return after_; }
  // What takes a number drawn on a terminal off the row again; nothing elsewhere.
  std::string TextToClearNumber() const;

 private:
  // Reading the clock for every record would cost more than the record itself.
  static constexpr std::uint32_t kShowsPerClockCheck = 256;

  // The first number, and on a terminal every kShowsPerClockCheck-th one.
  void ShowNow();
  void Draw();
  // TextBeforeNumber(), the number's digits and `after_`, at the cursor.
  void WriteNumber();

  Console& console_;
  bool is_terminal_;
  int cursor_column_;
  int number_column_;
  std::string before_;
  std::string after_;
  Now now_;
  std::uint64_t number_ = 0;
  bool shown_ = false;
  bool drawn_ = true;  // whether the last number shown is on the screen
  std::uint32_t since_clock_check_ = 0;
  Clock::time_point last_draw_{};
};

}  // namespace pvx

#endif  // PVX_COMMON_CONSOLE_H_
