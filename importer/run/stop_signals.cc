#include "importer/run/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "common/contact_record.h"
#include "common/retried_io.h"
#include "common/stop_handlers.h"
#include "importer/pieces/piece_reader.h"

namespace pvx {
namespace {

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
StopHandlers handlers;
// The stop pipe of a run from a stream: the handler writes to [1], the reading waits on [0].
int stop_pipe[2] = {-1, -1};

// The console is not the user's data: a write to it that fails is let go.
void WriteAll(int fd, const char* bytes, std::size_t size) {
  [[maybe_unused]] const int error =
      pvx::WriteAll(fd, {reinterpret_cast<const std::uint8_t*>(bytes), size});
}

void WriteText(const std::string& text) { WriteAll(target.console_fd, text.data(), text.size()); }

void WriteNumber(int fd, std::int64_t number) {
  char digits[kGroupedCountSize];
  WriteAll(fd, digits, GroupedCount(number, digits));
}

// Cuts the run's records off again and tells so; returns the records the file holds now.
std::int64_t TakeBack(std::int64_t records) {
  if (::ftruncate(target.contact_fd, static_cast<off_t>(target.length_before)) != 0) {
    return records;
  }
  const std::int64_t taken_back = std::max<std::int64_t>(records - target.records_before, 0);
  WriteAll(target.error_fd, target.taken_back_before.data(), target.taken_back_before.size());
  WriteNumber(target.error_fd, taken_back);
  const std::string& rest = taken_back == 1 ? target.taken_back_one : target.taken_back_many;
  WriteAll(target.error_fd, rest.data(), rest.size());
  return target.records_before;
}

// Only calls that are safe in a signal handler: it may run in one.
[[noreturn]] void EndRun(int signal_number) {
  struct stat status;
  const bool measured = ::fstat(target.contact_fd, &status) == 0;
  const bool wrote = measured && status.st_size > target.length_before;
  std::int64_t records = measured ? WholeRecords(status.st_size) : 0;
  if (target.take_back && wrote) {
    records = TakeBack(records);
  } else if (measured && status.st_size % static_cast<off_t>(kRecordSize) != 0) {
    // A write may have ended inside a record: the file keeps whole records
    // only. Should the cut fail, the next run cuts the incomplete tail.
    [[maybe_unused]] const int cut =
        ::ftruncate(target.contact_fd, static_cast<off_t>(records * kRecordSize));
  }
  ::fdatasync(target.contact_fd);
  if (target.folder_fd >= 0) ::fsync(target.folder_fd);
  // A quiet run has no console to show the number on.
  if (measured && target.console_fd >= 0) {
    // A run that takes its records back shows the file's own count again.
    const bool show = target.take_back ? wrote && records > 0 : records > target.records_before;
    if (show) {
      WriteText(target.before_number);
      char digits[24];
      char* first = digits + sizeof digits;
      for (std::int64_t rest = records; rest > 0; rest /= 10)
        *--first = static_cast<char>('0' + rest % 10);
      WriteAll(target.console_fd, first, static_cast<std::size_t>(digits + sizeof digits - first));
      WriteText(target.after_number);
    } else {
      WriteText(target.no_number);
    }
  }
  if (target.console_fd >= 0) WriteAll(target.console_fd, "\n", 1);
  EndAsSignalWould(signal_number);
}

void Note(int signal_number) {
  int none = 0;
  noted_signal.compare_exchange_strong(none, signal_number);
}

void OnStopSignal(int signal_number) {
  Note(signal_number);
  if (stop_pipe[1] >= 0) {
    const int saved_errno = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(stop_pipe[1], &byte, 1);
    errno = saved_errno;
  }
  int idle = kIdle;
  if (state.compare_exchange_strong(idle, kEnding)) EndRun(signal_number);
}

}  // namespace

std::size_t GroupedCount(std::int64_t count, char (&text)[kGroupedCountSize]) {
  char reversed[kGroupedCountSize];
  std::size_t length = 0;
  std::int64_t rest = count > 0 ? count : 0;
  do {
    if (length % 4 == 3) reversed[length++] = ',';
    reversed[length++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest > 0);
  for (std::size_t i = 0; i < length; ++i) text[i] = reversed[length - 1 - i];
  return length;
}

void CatchStopSignals(const StopTarget& stop_target) {
  target = stop_target;
  noted_signal = 0;
  // A run from a stream is never ended by the handler: it reads no more and writes what it read.
  if (target.stream && ::pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    stop_pipe[0] = stop_pipe[1] = -1;
  }
  state = target.stream ? kNoting : kIdle;
  handlers.Install(OnStopSignal, SA_RESTART);
}

void StopSignalsImportDone() {
  int idle = kIdle;
  state.compare_exchange_strong(idle, kNoting);
}

int ReleaseStopSignals() {
  if (state == kOff) return 0;
  handlers.Restore();
  state = kOff;
  for (int& end : stop_pipe) {
    if (end >= 0) ::close(end);
    end = -1;
  }
  return noted_signal;
}

int StopSignalFd() { return stop_pipe[0]; }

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

bool StoppableReads::WaitForBytes() {
  const int stop_fd = StopSignalFd();
  if (stop_fd < 0) return true;
  pollfd waited[] = {{fd_, POLLIN, 0}, {stop_fd, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(waited, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    // A descriptor that cannot be polled is read as it is.
    if (ready < 0) return true;
    if (waited[1].revents != 0) return false;
    if (waited[0].revents != 0) return true;
  }
}

ReadResult StoppableReads::Read(std::span<std::uint8_t> buffer) {
  if (!stopped_ && !holds_bytes_()) stopped_ = !WaitForBytes();
  if (stopped_) return {0, kReadingStopped};
  return in_.Read(buffer);
}

}  // namespace pvx
