// The stop signals (common/stop_handlers.h: SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1, SIGALRM and the like) while pvxin writes records: the
// run ends at a whole record, never inside a write.
//
// While the signals are caught, one that comes when no write is in progress
// ends the run at once, from its handler and on whatever thread it lands:
// the records written so far are synced, or with `take_back` cut off again,
// the number of the file's last record is shown and the program ends as the
// signal's default action would, so that shells and callers see it. One that
// comes during a write is noted, and ends the run in the same way as soon as
// that write is done. A write may end inside a record: a run that keeps its
// records first cuts the file back to its last whole record. For labels from
// a stream (`stream`) a signal is only noted and ends the reading
// (StopSignalFd()): the labels read in full are written, and the run ends by
// the signal once it is done. After the last write (ImportDone) a signal is
// only noted, and the run ends by it once it is done. A signal that the
// program was started with ignored (nohup) stays ignored.
#ifndef PVX_IMPORTER_RUN_STOP_SIGNALS_H_
#define PVX_IMPORTER_RUN_STOP_SIGNALS_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>

#include "common/input_output.h"

namespace pvx {

// What a run that a signal ends syncs and shows.
struct StopTarget {
  int contact_fd = -1;
  int folder_fd = -1;   // the contact file's folder, -1 when there is none to sync
  int console_fd = -1;  // -1: no number and no line end are shown
  // The records in the file before the run: a number is shown only beyond them.
  std::int64_t records_before = 0;
  // Written around the number's digits, and then a line end, as the progress row shows it.
  std::string before_number;
  std::string after_number;
  // Written instead when the file ends with no record of its own to show: a
  // terminal may show the number of one that was not written yet.
  std::string no_number;
  // Labels that can be read again: a signal cuts the file back to
  // `length_before`, shows `records_before` and writes `taken_back_before`,
  // the count of records cut off and `taken_back_one` or `taken_back_many`
  // to `error_fd`.
  bool take_back = false;
  std::int64_t length_before = 0;
  int error_fd = -1;
  std::string taken_back_before;
  std::string taken_back_one;
  std::string taken_back_many;
  // Labels from a stream: a signal is only noted, and ends the reading.
  bool stream = false;
};

// The longest text of GroupedCount().
inline constexpr std::size_t kGroupedCountSize = 27;
// Writes `count` (not negative) in decimal digits in groups of three parted
// by commas ("4,999") into `text`, from its start, and returns their number.
// Safe in a signal handler.
std::size_t GroupedCount(std::int64_t count, char (&text)[kGroupedCountSize]);

// Catches the signals until ReleaseStopSignals(); the import's writes go
// through StoppableWrites from now on.
void CatchStopSignals(const StopTarget& target);
// The last write of the import is done: a signal is only noted from now on.
void StopSignalsImportDone();
// Puts the signals' previous actions back and returns the first signal noted, or 0.
int ReleaseStopSignals();
// While the signals of a run from a stream are caught: a descriptor that
// becomes readable once a signal has come; -1 otherwise.
int StopSignalFd();

// Passes each write on to `out` as one that a stop signal lets finish. A
// write that would start while a signal is ending the run waits for that end
// instead. After a failed write, signals are only noted: the run reports the
// failure and then ends by them.
class StoppableWrites : public OutputFile {
 public:
  explicit StoppableWrites(OutputFile& out) : out_(out) {}
  int Write(std::span<const std::uint8_t> bytes) override;

 private:
  OutputFile& out_;
};

// Reads a stream's labels from `in` so that a stop signal ends the reading:
// a read that would wait for `fd` waits for it or for a signal, whichever
// comes first, and once a signal has come every read fails with
// kReadingStopped (pieces/piece_reader.h). `holds_bytes` says whether `in`
// has bytes at hand that it gives without reading `fd`.
class StoppableReads : public InputFile {
 public:
  StoppableReads(InputFile& in, int fd, std::function<bool()> holds_bytes)
      : in_(in), fd_(fd), holds_bytes_(std::move(holds_bytes)) {}
  ReadResult Read(std::span<std::uint8_t> buffer) override;

 private:
  // Waits until `fd_` can be read or a signal has come; false for the signal.
  bool WaitForBytes();

  InputFile& in_;
  const int fd_;
  const std::function<bool()> holds_bytes_;
  bool stopped_ = false;
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_STOP_SIGNALS_H_
