// Console output of both programs: bytes to standard output (or any
// OutputFile in tests), and the in-place progress row.
#ifndef PVX_COMMON_CONSOLE_H_
#define PVX_COMMON_CONSOLE_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/buffered_io.h"

namespace pvx {

class Console {
 public:
  // `is_terminal` says whether the output is a terminal, which may be moved on by cursor control.
  Console(OutputFile& out, bool is_terminal);

  // Writes the bytes as they are.
  void Write(std::string_view text);
  // Writes `text` and a line end (LF; a terminal shows it as CR LF).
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
//
// With a share (ShowShare()), a terminal's redraws follow the number with the
// share of the whole done, " (42%)", while the run goes on; the last number
// is drawn without it, as elsewhere, and the rest of the row is erased.
class ProgressRow {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = Clock::time_point (*)();
  // The percent of the whole that the run has done when `number` is shown;
  // none while the whole is not known. Called only for a terminal's redraws,
  // on the thread that shows the numbers.
  using Share = std::function<std::optional<int>(std::uint64_t number)>;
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
  // Shows `share` with every redraw on a terminal from now on; ignored elsewhere.
  void ShowShare(Share share) { share_ = std::move(share); }
  // Whether a number has been shown.
  bool shown() const { return shown_; }
  // What Finish() writes before the digits of the last number and after
  // them, for a caller that must show it without the console (from a signal
  // handler, say).
  std::string TextBeforeNumber() const;
  std::string TextAfterNumber() const;
  // What takes a number drawn on a terminal off the row again; nothing elsewhere.
  std::string TextToClearNumber() const;

 private:
  // Reading the clock for every record would cost more than the record itself.
  static constexpr std::uint32_t kShowsPerClockCheck = 256;

  // The first number, and on a terminal every kShowsPerClockCheck-th one.
  void ShowNow();
  // Draws the number, with the share unless it is the last one.
  void Draw(bool last);
  // TextBeforeNumber(), the number's digits, `share` and TextAfterNumber(), at the cursor.
  void WriteNumber(std::string_view share = {});

  Console& console_;
  bool is_terminal_;
  int cursor_column_;
  int number_column_;
  std::string before_;
  std::string after_;
  Now now_;
  Share share_;
  std::uint64_t number_ = 0;
  bool shown_ = false;
  bool drawn_ = true;  // whether the last number shown is on the screen as Finish() leaves it
  std::uint32_t since_clock_check_ = 0;
  Clock::time_point last_draw_{};
};

// `part` of `whole` in whole percent, rounded down and at most 100; none when `whole` is 0.
std::optional<int> PercentOf(std::uint64_t part, std::uint64_t whole);

}  // namespace pvx

#endif  // PVX_COMMON_CONSOLE_H_
