// Standard error of both programs: one line for every refusal and failure,
// in the form Linux tools use, "PROGRAM: NAME: REASON", so that scripts and
// logs learn which file it was and why. The console on standard output keeps
// its own texts.
#ifndef PVX_COMMON_ERROR_OUTPUT_H_
#define PVX_COMMON_ERROR_OUTPUT_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/input_output.h"

namespace pvx {

// Reasons that both programs give, where no errno's words fit.
inline constexpr std::string_view kEmptyReason = "is empty";
inline constexpr std::string_view kNoRegularFileReason = "is no regular file";

// Standard error, written through and never closed: it belongs to the process.
OutputFile& StandardError();

// Writes "PROGRAM: NAME: REASON" and a line end to `errors` in one write; an
// empty `name` leaves out "NAME: ". A standard error that cannot be written
// to is not the user's data, so its errors are not reported.
void WriteErrorLine(OutputFile& errors, std::string_view program, std::string_view name,
                    std::string_view reason);

// Writes "Try 'PROGRAM --help' for more information." and a line end, the
// last line of every refused command line.
void WriteHelpPointer(OutputFile& errors, std::string_view program);

// The error lines of one run. Each is written after the console has passed
// on what it holds, so that on a terminal the line follows the text that the
// console shows for the same failure.
class ErrorOutput {
 public:
  ErrorOutput(std::string_view program, Console& console, OutputFile& errors);

  // `name` is the file concerned; `reason` strerror's words or the refusal's own.
  void Complain(std::string_view name, std::string_view reason);
  // A line that is no failure's, told while the run waits, ahead of what the
  // console holds; a terminal's row that was begun is ended first, so that
  // the line stands on its own there. Safe on another thread while the run's own waits.
  void Notify(std::string_view name, std::string_view reason);
  // A command line with fewer than two names: which is missing, and where the usage is.
  void ComplainOfMissingNames(const std::vector<std::string>& names);
  // A command line with more than two names: the first one too many, and where the usage is.
  void ComplainOfExtraNames(const std::vector<std::string>& names);

 private:
  std::string program_;
  Console& console_;
  OutputFile& errors_;
};

}  // namespace pvx

#endif  // PVX_COMMON_ERROR_OUTPUT_H_
