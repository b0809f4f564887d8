#include "importer/run/stop_signals.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "common/contact_record.h"

namespace pvx {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

// Who may act on the file. The handler and the writer each move it on with
// one compare-and-swap, so that exactly one of them ends the run.
enum State : int {
  kOff,      // not caught
  kIdle,     // no write in progress: a signal ends the run at once
  kWriting,  // a write is in progress: a signal is noted, the writer ends the run after it
  kNoting,   // after the last write, or after a failed one: a signal is only noted
  kEnding,   // a signal is ending the run: no write may start
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only use lock-free atomics");

std::atomic<int> state{kOff};
std::atomic<int> noted_signal{0};
StopTarget target;
struct sigaction previous[kSignalCount];

void WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n <= 0) return;  // the console is not the user's data
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

void WriteText(const std::string& text) { WriteAll(target.console_fd, text.data(), text.size()); }

// Only calls that are safe in a signal handler: it may run in one.
[[noreturn]] void EndRun(int signal_number) {
  // A write may have ended inside a record: the file keeps whole records only.
  struct stat status;
  const bool measured = ::fstat(target.contact_fd, &status) == 0;
  if (measured && status.st_size % static_cast<off_t>(kRecordSize) != 0) {
    // Should the cut fail, the next run cuts the incomplete tail.
    [[maybe_unused]] const int cut = ::ftruncate(
        target.contact_fd, static_cast<off_t>(WholeRecords(status.st_size) * kRecordSize));
  }
  ::fdatasync(target.contact_fd);
  if (target.folder_fd >= 0) ::fsync(target.folder_fd);
  if (measured) {
    const std::int64_t records = WholeRecords(status.st_size);
    if (records > target.records_before) {
      char digits[24];
      char* first = digits + sizeof digits;
      for (std::int64_t rest = records; rest > 0; rest /= 10)
        *--first = static_cast<char>('0' + rest % 10);
      WriteText(target.before_number);
      WriteAll(target.console_fd, first, static_cast<std::size_t>(digits + sizeof digits - first));
      WriteText(target.after_number);
    } else {
      WriteText(target.no_number);
    }
  }
  WriteAll(target.console_fd, "\r\n", 2);
  EndAsSignalWould(signal_number);
}

void Note(int signal_number) {
  int none = 0;
  noted_signal.compare_exchange_strong(none, signal_number);
}

void OnStopSignal(int signal_number) {
  Note(signal_number);
  int idle = kIdle;
  if (state.compare_exchange_strong(idle, kEnding)) EndRun(signal_number);
}

}  // namespace

void CatchStopSignals(const StopTarget& stop_target) {
  target = stop_target;
  noted_signal = 0;
  state = kIdle;
  struct sigaction caught = {};
  caught.sa_handler = OnStopSignal;
  caught.sa_flags = SA_RESTART;
  sigemptyset(&caught.sa_mask);
  for (const int signal_number : kStopSignals) sigaddset(&caught.sa_mask, signal_number);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    sigaction(kStopSignals[i], nullptr, &previous[i]);
    if (previous[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &caught, nullptr);
  }
}

void StopSignalsImportDone() {
  int idle = kIdle;
  state.compare_exchange_strong(idle, kNoting);
}

int ReleaseStopSignals() {
  if (state == kOff) return 0;
  for (std::size_t i = 0; i < kSignalCount; ++i) sigaction(kStopSignals[i], &previous[i], nullptr);
  state = kOff;
  return noted_signal;
}

void EndAsSignalWould(int signal_number) {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);  // not reached: the default action ends the process
}

int StoppableWrites::Write(std::span<const std::uint8_t> bytes) {
  int idle = kIdle;
  if (!state.compare_exchange_strong(idle, kWriting) && idle == kEnding) {
    for (;;) ::pause();  // the handler ends the run
  }
  const int error = out_.Write(bytes);
  int writing = kWriting;
  if (!state.compare_exchange_strong(writing, error != 0 ? kNoting : kIdle) || error != 0) {
    return error;
  }
  // A signal noted during the write ends the run now, unless its handler
  // came after the write and ends it itself.
  idle = kIdle;
  if (const int signal_number = noted_signal;
      signal_number != 0 && state.compare_exchange_strong(idle, kEnding)) {
    EndRun(signal_number);
  }
  return 0;
}

}  // namespace pvx
