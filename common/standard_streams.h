// Standard input, output and error as both programs start with them and end
// with them.
#ifndef PVX_COMMON_STANDARD_STREAMS_H_
#define PVX_COMMON_STANDARD_STREAMS_H_

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "common/exit_status.h"
#include "common/input_output.h"
#include "common/posix_file.h"

namespace pvx {

// The name that a failed write to standard output is told under:
// "PROGRAM: write error: REASON".
inline constexpr std::string_view kWriteErrorName = "write error";

// Opens /dev/null on each of descriptors 0, 1 and 2 that the program was
// started without, so that no file the run opens takes its place: a contact
// file opened as descriptor 0 would be read for the answer to a question.
void OpenMissingStandardStreams();

// Standard output, written through and never closed: it belongs to the
// process. A write that fails is remembered and the run goes on, since what
// the console shows is not the user's data; the failure is told once the
// data is safe (StatusAfterOutput).
class StandardOutput : public OutputFile {
 public:
  ~StandardOutput() override { out_.release(); }
  int Write(std::span<const std::uint8_t> bytes) override;
  int error() const { return error_; }

 private:
  PosixFile out_{STDOUT_FILENO};
  int error_ = 0;
};

// The status to end the program with, once everything is written: `status`,
// or kExitWriteError when that is 0 and a write to `out` failed. A failed
// write is told on `errors` under kWriteErrorName in either case.
int StatusAfterOutput(const StandardOutput& out, std::string_view program, int status,
                      OutputFile& errors);

// The status of a program that a closed pipe ended where SIGPIPE could not
// end it: the one a shell gives a program that SIGPIPE killed.
inline constexpr int kExitClosedPipe = 128 + SIGPIPE;

// How a program ends whose data meets a pipe that its reader has closed
// (EPIPE): quietly, as `cat` or `sort` end there, once it has put everything
// right (removed its temporary files), since the reader wanted no more.
// Made first in main, before the program ignores SIGPIPE for its own writes.
class ClosedPipeEnding {
 public:
  // Notes whether the program was started with SIGPIPE's default action and
  // the signal not blocked.
  ClosedPipeEnding();
  // Ends the program by SIGPIPE with its default action, where it was
  // started so; otherwise returns kExitClosedPipe: a parent that ignored or
  // blocked the signal asked for a status, not for its child to be killed.
  int End() const;

 private:
  bool by_signal_ = false;
};

}  // namespace pvx

#endif  // PVX_COMMON_STANDARD_STREAMS_H_
