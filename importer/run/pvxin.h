// The run of pvxin: banner, state-name table, command line, the label file
// test, the contact record file, the import and its end.
#ifndef PVX_IMPORTER_RUN_PVXIN_H_
#define PVX_IMPORTER_RUN_PVXIN_H_

#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/error_output.h"
#include "common/exit_status.h"
#include "common/file_system.h"
#include "importer/rules/label_report_writer.h"
#include "importer/run/contact_list_input.h"
#include "importer/run/fatal_report.h"
#include "importer/run/label_source.h"

namespace pvx {

// The program's name, which its messages begin with.
inline constexpr std::string_view kPvxinName = "pvxin";

// Exit statuses of the run, besides kExitUsage and kExitWriteError.
inline constexpr int kExitConverted = 0;
inline constexpr int kExitNoStateTable = 2;
inline constexpr int kExitNoLabelFile = 3;
inline constexpr int kExitSameFile = 4;
inline constexpr int kExitNotContactFile = 6;
inline constexpr int kExitLabelsMarked = 7;
inline constexpr int kExitFatal = 255;

// What each exit status means; --help lists them.
inline constexpr ExitStatus kPvxinExitStatuses[] = {
    {kExitConverted,
     "the labels were converted (also when no record was written); --check: no label would be "
     "marked"},
    {kExitUsage,
     "an unknown option or character set, not exactly two file names (one or two with "
     "--check), - as CONTACTS.PVX, or a PVX_LINE_KERNEL that names no kernel or one this CPU "
     "cannot run"},
    {kExitNoStateTable, "the state-name table is missing or shorter than one entry"},
    {kExitNoLabelFile,
     "the label file is missing, empty (a stream of which no byte can be read) or of blank "
     "lines only; the contact "
     "file is not touched"},
    {kExitSameFile, "both names, or standard input and the contact file, lead to the same file"},
    {kExitNotContactFile,
     "CONTACTS.PVX is no regular file, or not a contact record file (a table, a CSV or vCard "
     "file, an office file, an archive, text, or less than one record); or the input is neither "
     "labels nor a contact list that can be read; nothing is written to CONTACTS.PVX"},
    {kExitLabelsMarked, "--check: some labels would be marked, or some contacts noted"},
    {kExitWriteError, "the labels were converted, but writing to standard output failed"},
    {kExitFatal,
     "a file operation failed, memory ran out, a line is longer than 32,767 bytes, or the labels "
     "hold bytes that are no valid CODE"},
};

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
  // Where such a run tells that it took its records back.
  int error_fd = STDERR_FILENO;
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
  // --report: every label that gets a marker, or that a doubt is noted of, is
  // told on standard error, and a summary after them (rules/label_report.h).
  bool report = false;
  // --report=FORM: the form of what --report and --check tell.
  ReportForm report_form = ReportForm::kText;
  // --check: the labels are read and reported only; the one name is the label
  // file, and no contact file is opened, created or locked.
  bool check = false;
  // --from: what the input is read as, whatever its first bytes tell.
  std::optional<InputKind> from = std::nullopt;
  // --sheet: the sheet of a workbook to read, in UTF-8; empty for its first.
  std::string sheet = {};
  // --quiet: the console shows no banner and no progress, only what a
  // refusal or failure tells.
  bool quiet = false;
};

// Runs pvxin as `options` ask and returns the exit status. The labels are read
// from standard input when the first name is kStandardInputName; standard
// input and a label file that is no regular file are read as a stream to its
// end. A run from a label file that fails, or that SIGINT, SIGTERM or SIGHUP
// ends, leaves the contact file as it was before the run, and says so on
// standard error. A run from a stream writes each label's record once the
// label has ended and the stream pauses; it keeps what it wrote when it
// fails, and a stop signal ends its reading: the labels read in full are
// written and the process then ends by the signal (stop_signals.h), as it
// does for a signal that came after the last write, once the run is done; it
// does not return then. A check ends with
// kExitConverted when no label would be marked, and kExitLabelsMarked when
// some would.
int RunPvxin(const PvxinOptions& options, Console& console, const PvxinEnvironment& env);

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_PVXIN_H_
