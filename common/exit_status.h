// How both programs end: the exit statuses they share, and the table in
// which each program says what every status of its own means.
#ifndef PVX_COMMON_EXIT_STATUS_H_
#define PVX_COMMON_EXIT_STATUS_H_

#include <string_view>

namespace pvx {

// A refused command line: an unknown option, an argument an option refuses,
// names missing or too many.
inline constexpr int kExitUsage = 1;
// A run that did its work but could not write to standard output
// (StatusAfterOutput).
inline constexpr int kExitWriteError = 10;

// One exit status of a program and what it means. A program's table lists
// its statuses in rising order; --help shows it (ProgramText), and the README
// and the manual page say the same words of each status.
struct ExitStatus {
  int number;
  // Words without a line end or markup; --help wraps them.
  std::string_view meaning;
};

}  // namespace pvx

#endif  // PVX_COMMON_EXIT_STATUS_H_
