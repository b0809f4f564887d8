// pvxin [OPTION]... LABELS CONTACTS: appends one contact record per label to CONTACTS.
// pvxin --check LABELS: tells which labels would be marked, and writes nothing.
#include <limits.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/console.h"
#include "common/error_output.h"
#include "common/posix_file.h"
#include "common/standard_streams.h"
#include "common/terminal.h"
#include "common/usable_cpus.h"
#include "common/version.h"
#include "importer/pieces/kernel_choice.h"
#include "importer/rules/state_table.h"
#include "importer/run/converted_input.h"
#include "importer/run/pvxin.h"

namespace {

constexpr std::string_view kAbout =
    "Appends one contact record per address label of LABELS.TXT to CONTACTS.PVX,\n"
    "which is created when missing. Labels are blocks of lines parted by blank\n"
    "lines; the end of the file ends the last label as a blank line does.\n"
    "LABELS.TXT may also be a contact list, told by its first bytes (or named\n"
    "by --from): a CSV table or an xlsx workbook whose first row names its\n"
    "columns (LAST_NAME, First name, Surname, Street, City, ZIP code, ...),\n"
    "vCards, or a dBASE table whose fields carry such names; one record is\n"
    "appended per contact, and what did not fit is noted. Any other kind of\n"
    "file (a contact record file, an archive, a document) is refused.\n"
    "With - as LABELS.TXT the labels come from standard input. Standard input\n"
    "and a label file that is no regular file (a FIFO, /dev/stdin) are read as\n"
    "a stream to its end. The labels are read in the character set that a\n"
    "UTF-8, UTF-16 or UTF-32 byte-order mark at the start names; with none,\n"
    "UTF-8 letters as UTF-8 and every other byte as code page 437. The records\n"
    "hold code page 437: a letter it lacks is written as its base letter, or\n"
    "as \"?\" where it has none.\n"
    "CONTACTS.PVX must be a regular file that holds records (or nothing): a\n"
    "device, a FIFO or a text file is refused. An incomplete record at its end\n"
    "is cut. It cannot be -, as standard output shows the run: ./- names a\n"
    "file called -. Exactly two names are taken. Options may stand before,\n"
    "between or after the names; -- ends them. STATEDAT.AAA is read from the\n"
    "current folder, or else from the data folder beside the program's\n"
    "(../share/pvx/STATEDAT.AAA).\n"
    "A run from a label file that fails, or that a stop signal (SIGINT,\n"
    "SIGTERM, SIGHUP, SIGQUIT and the like) ends, leaves CONTACTS.PVX as it\n"
    "was: its records are taken back. From a stream each label's record is\n"
    "written once the label has ended and the stream waits; a signal keeps\n"
    "every label ended before it. A run without --report that marks labels\n"
    "ends with a line on standard error that counts them by their markers.\n";
constexpr std::string_view kErrorLines =
    "Every refusal and failure is told on standard error as well, in one line:\n"
    "pvxin: FILE: REASON. Standard output shows the run as the DOS program did.\n"
    "\n";
constexpr pvx::ProgramText kProgram = {
    pvx::kPvxinName,
    "[OPTION]... LABELS.TXT|- CONTACTS.PVX\n  or:  pvxin --check [OPTION]... LABELS.TXT|-", kAbout,
    kErrorLines, pvx::kPvxinExitStatuses};

constexpr std::string_view kFromCodeHelp =
    "read the labels in CODE (a name that iconv -f takes: UTF-8, UTF-16, "
    "WINDOWS-1252) and convert them to code page 437 as they are read; CP437 "
    "reads every byte as it stands";
constexpr std::string_view kReportHelp =
    "tell on standard error, in UTF-8, every cause of a label's marker and every "
    "doubt about a label (a ZIP code missing or of the wrong length, a state that "
    "is no US code or in lower case, a comma that joins two words, a line of "
    "control characters), one line each that names the line it is about; then a "
    "summary. FORM is text (NAME:LINE: lines, the default) or json (one JSON "
    "object a line; pvxin(1) lists its keys and kinds)";
constexpr std::string_view kCheckHelp =
    "read LABELS.TXT and tell what --report tells, in the form --report=FORM "
    "names, without any contact file; exit status 7 when some labels would be "
    "marked, or contacts noted";
constexpr std::string_view kFromHelp =
    "read LABELS.TXT as KIND, whatever its first bytes tell: labels, csv, vcard, "
    "xlsx or dbf";
constexpr std::string_view kSheetHelp = "read the sheet named NAME of a workbook, not its first";

// --from=KIND: what the input is read as.
std::string TakeFrom(const std::string& name, std::optional<pvx::InputKind>& from) {
  from = pvx::InputKindNamed(name);
  return from ? "" : "unknown kind; it is one of " + pvx::InputKindNamesInWords();
}

// --report[=FORM]: a report, as text when no form is named.
std::string TakeReport(const std::string& form, pvx::PvxinOptions& options) {
  const std::optional<pvx::ReportForm> named =
      form.empty() ? pvx::ReportForm::kText : pvx::ReportFormNamed(form);
  if (!named) return "unknown form; it is text or json";
  options.report = true;
  options.report_form = *named;
  return "";
}

// --from-code=CODE: a character set that iconv can convert from.
std::string TakeFromCode(const std::string& code, std::optional<std::string>& from_code) {
  if (!pvx::CanConvertToCodePage437(code)) {
    return "unknown character set; iconv --list names those that can be read";
  }
  from_code = code;
  return "";
}

// The state-name table installed with the program, found from the program's
// own place so that an installation under any prefix works.
std::string InstalledStateTable() {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  const std::filesystem::path program(std::string(self, static_cast<std::size_t>(length)));
  return (program.parent_path() / pvx::kDataDirFromProgramDir / pvx::kStateTableFileName)
      .lexically_normal()
      .string();
}

// What the threads of a run take beside the pieces, whatever the limits:
// - a stack of kThreadStackSize each: the workers, the reader and the
//   writeback need little, and a stack as large as `ulimit -s` (8 MiB by
//   default) for each would make an address-space limit (`ulimit -v`) decide
//   how many threads start and what memory is left for the pieces;
// - no heap of their own: an arena per thread reserves 64 MiB of address
//   space, which under `ulimit -v` fails again at every allocation, and the
//   little that threads allocate does not need one.
constexpr std::size_t kThreadStackSize = 512 * 1024;

void SizeThreadMemory() {
  ::mallopt(M_ARENA_MAX, 1);
  pthread_attr_t attributes;
  if (::pthread_getattr_default_np(&attributes) != 0) return;
  if (::pthread_attr_setstacksize(&attributes, kThreadStackSize) == 0) {
    ::pthread_setattr_default_np(&attributes);
  }
  ::pthread_attr_destroy(&attributes);
}

// The run of the program, once the process is set up.
int Run(int argc, char** argv) {
  // A kernel named in the environment that cannot be had is refused before
  // anything else, --version included, so that a script learns which ones run.
  const pvx::KernelChoice kernel = pvx::ChooseKernel(std::getenv(pvx::kKernelVariable));
  if (!kernel.refusal.empty()) {
    pvx::WriteErrorLine(pvx::StandardError(), kProgram.name, pvx::kKernelVariable, kernel.refusal);
    return pvx::kExitUsage;
  }
  const std::string kernel_line = std::string("kernel: ") + pvx::KernelName(kernel.kernel) + " (" +
                                  std::string(kernel.reason) + ")\n";
  pvx::ProgramText program = kProgram;
  program.version_details = kernel_line;
  pvx::StandardOutput out;
  pvx::PvxinOptions options;
  // pvxin's own options, one line each; --help and --version come with every program.
  const std::vector<pvx::Option> own_options = {
      {"from-code", 0, "CODE", std::string(kFromCodeHelp),
       [&](const std::string& code) { return TakeFromCode(code, options.from_code); }},
      {"report", 0, "FORM", std::string(kReportHelp),
       [&](const std::string& form) { return TakeReport(form, options); },
       /*argument_optional=*/true},
      {"check", 0, "", std::string(kCheckHelp),
       [&](const std::string&) { return options.check = true, std::string(); }},
      {"from", 0, "KIND", std::string(kFromHelp),
       [&](const std::string& kind) { return TakeFrom(kind, options.from); }},
      {"sheet", 0, "NAME", std::string(kSheetHelp),
       [&](const std::string& name) { return options.sheet = name, std::string(); }},
      {"quiet", 'q', "", std::string(pvx::kQuietHelp),
       [&](const std::string&) { return options.quiet = true, std::string(); }},
  };
  const pvx::CommandLine command_line = pvx::ReadCommandLine(
      {argv + 1, argv + argc}, program, own_options, out, pvx::StandardError());
  if (command_line.exit_status) {
    return pvx::StatusAfterOutput(out, kProgram.name, *command_line.exit_status,
                                  pvx::StandardError());
  }
  options.names = command_line.names;
  // A check writes no contact file, so a second name is no output there.
  if (!options.check && options.names.size() >= 2 &&
      pvx::RefuseDashAsOutput(pvx::StandardError(), kProgram.name, options.names[1],
                              "the contact file")) {
    return pvx::kExitUsage;
  }
  int status;
  {
    pvx::Console console(out, pvx::IsTerminal(STDOUT_FILENO));
    status =
        pvx::RunPvxin(options, console,
                      {pvx::IsTerminal(STDIN_FILENO), InstalledStateTable(), pvx::UsableCpus()});
  }
  return pvx::StatusAfterOutput(out, kProgram.name, status, pvx::StandardError());
}

}  // namespace

int main(int argc, char** argv) {
  pvx::OpenMissingStandardStreams();
  // A closed pipe or terminal does not cut the import short: the write fails
  // and is told at the end. A file size limit is a failed write (EFBIG) that
  // keeps whole records, not a kill that leaves part of one.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  SizeThreadMemory();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Where the run could not report it itself.
    pvx::WriteErrorLine(pvx::StandardError(), kProgram.name, "", std::strerror(ENOMEM));
    return pvx::kExitFatal;
  }
}
