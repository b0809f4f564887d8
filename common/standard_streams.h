// Standard input, output and error as both programs start with them and end
// with them.
#ifndef PVX_COMMON_STANDARD_STREAMS_H_
#define PVX_COMMON_STANDARD_STREAMS_H_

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

}  // namespace pvx

#endif  // PVX_COMMON_STANDARD_STREAMS_H_
