// The run of pvxin: banner, state-name table, command line, the label file
// test, the contact record file, the import and the fatal error report.
#ifndef PVX_IMPORTER_RUN_PVXIN_H_
#define PVX_IMPORTER_RUN_PVXIN_H_

#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/error_output.h"
#include "common/file_system.h"
#include "importer/run/label_source.h"

namespace pvx {

// Exit statuses of the run.
inline constexpr int kExitConverted = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitNoStateTable = 2;
inline constexpr int kExitNoLabelFile = 3;
inline constexpr int kExitSameFile = 4;
inline constexpr int kExitNotContactFile = 6;  // no regular file, or no contact record file
inline constexpr int kExitLabelsMarked = 7;    // --check: some labels would be marked
inline constexpr int kExitFatal = 255;

// The failing step named by the first group of the fatal report's address.
enum class Operation : unsigned {
  kOpenStateTable = 0x1,
  kReadStateTable = 0x2,
  kCloseStateTable = 0x3,
  kOpenLabelFile = 0x4,
  kMeasureLabelFile = 0x5,
  kOpenContactFile = 0x6,
  kMeasureContactFile = 0x7,
  kCutContactFileTail = 0x8,
  kReadLabelFile = 0x9,
  kLabelLineTooLong = 0xA,
  kWriteContactFile = 0xB,
  kCloseContactFile = 0xC,
  kCloseLabelFile = 0xD,
  kReadContactFile = 0xE,
  kOutOfMemory = 0xF,  // with ENOMEM, wherever memory ran out
};

// The message of the fatal report for `operation` failing with errno value
// `error`; a label line too long to be read is "Out of string space", and
// memory that ran out is "Out of memory".
std::string_view FatalMessage(Operation operation, int error);

// Prints the report's first three parts: a line end, "<message> in module
// PVXIN at address OOOO:EEEE" (OOOO the operation, EEEE the errno value, each
// as four upper-case hexadecimal digits) and a line end.
void PrintFatalReport(Console& console, Operation operation, int error);

struct PvxinEnvironment {
  // Whether standard input is a terminal; the fatal report waits for a key
  // only when it and the console both are.
  bool keyboard = false;
  // The installed state-name table, used when the current folder holds none;
  // empty when there is no installed one to look for.
  std::string installed_state_table;
  // The CPUs the process may run on; the labels are converted on as many
  // threads when there is more than one and the file is large enough.
  int cpus = 1;
  // Makes every call the run makes on a file.
  FileSystem& files = SystemFiles();
  // Where each refusal and failure is told in one line, beside the console's text.
  OutputFile& errors = StandardError();
  // The console's descriptor, where a run that a stop signal ends shows its
  // last record's number (stop_signals.h).
  int console_fd = STDOUT_FILENO;
};

// What the command line asks of a run.
struct PvxinOptions {
  // The label file and the contact record file; a third name is refused.
  std::vector<std::string> names;
  // The labels' character set (--from-code), as `iconv -f` takes it; they are
  // then converted to code page 437 as they are read. None: the character
  // set their byte-order mark names, or else UTF-8 where their bytes are
  // UTF-8 and code page 437 everywhere else (run/utf8_labels.h).
  std::optional<std::string> from_code = std::nullopt;
  // --report: every label that gets a marker, or lacks its ZIP code, is told
  // on standard error, and a summary after them (rules/label_report.h).
  bool report = false;
  // --check: the labels are read and reported only; the one name is the label
  // file, and no contact file is opened, created or locked.
  bool check = false;
};

// Runs pvxin as `options` ask and returns the exit status. The labels are read
// from standard input when the first name is kStandardInputName; standard
// input and a label file that is no regular file are read as a stream to its
// end. SIGINT, SIGTERM and SIGHUP during the import end the process at a
// whole record (stop_signals.h), and so does one that came after the last
// write, once the run is done; it does not return then. A check ends with
// kExitConverted when no label would be marked, and kExitLabelsMarked when
// some would.
int RunPvxin(const PvxinOptions& options, Console& console, const PvxinEnvironment& env);

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_PVXIN_H_
