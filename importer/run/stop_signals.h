// SIGINT, SIGTERM and SIGHUP while pvxin writes records: the run ends at a
// whole record, never inside a write.
//
// While the signals are caught, one that comes when no write is in progress
// ends the run at once, from its handler and on whatever thread it lands:
// the records written so far are synced, the number of the last one is shown
// and the program ends as the signal's default action would, so that shells
// and callers see it. One that comes during a write is noted, and ends the
// run in the same way as soon as that write is done. A write may end inside
// a record, so the run first cuts the file back to its last whole record. After the last write
// (ImportDone) a signal is only noted, and the run ends by it once it is
// done. A signal that the program was started with ignored (nohup) stays
// ignored.
#ifndef PVX_IMPORTER_RUN_STOP_SIGNALS_H_
#define PVX_IMPORTER_RUN_STOP_SIGNALS_H_

#include <cstdint>
#include <span>
#include <string>

#include "common/input_output.h"

namespace pvx {

// What a run that a signal ends syncs and shows.
struct StopTarget {
  int contact_fd = -1;
  int folder_fd = -1;  // the contact file's folder, -1 when there is none to sync
  int console_fd = -1;
  // The records in the file before the run: a number is shown only beyond them.
  std::int64_t records_before = 0;
  // Written around the number's digits, and then a line end, as the progress row shows it.
  std::string before_number;
  std::string after_number;
  // Written instead when the run wrote no record: a terminal may show the
  // number of one that was not written yet.
  std::string no_number;
};

// Catches the signals until ReleaseStopSignals(); the import's writes go
// through StoppableWrites from now on.
void CatchStopSignals(const StopTarget& target);
// The last write of the import is done: a signal is only noted from now on.
void StopSignalsImportDone();
// Puts the signals' previous actions back and returns the first signal noted, or 0.
int ReleaseStopSignals();
// Ends the program as the default action of `signal_number` does.
[[noreturn]] void EndAsSignalWould(int signal_number);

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

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_STOP_SIGNALS_H_
