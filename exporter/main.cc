// pvxout [OPTION]... CONTACTS.PVX OUT: converts contact records into a dBASE III table, CSV,
// vCards, a workbook, label sheets or label text.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/console.h"
#include "common/error_output.h"
#include "common/file_system.h"
#include "common/posix_file.h"
#include "common/retried_io.h"
#include "common/standard_streams.h"
#include "common/terminal.h"
#include "exporter/output_format.h"
#include "exporter/pvxout.h"
#include "exporter/standard_output.h"
#include "formats/dbf/dbf_table.h"
#include "formats/pdf/label_sheets.h"

namespace {

constexpr std::string_view kAbout =
    "Converts a contact record file into a dBASE III table with today's date\n"
    "(years 1900 to 2155), a CSV table, vCards, a workbook, label sheets (PDF)\n"
    "or label text. An existing file is replaced only after the answer Y; when\n"
    "standard input is no terminal, its first byte is the answer (echo y |\n"
    "pvxout ...). A file that is not of the format written is never replaced.\n"
    "The new file keeps the old one's mode, owner and group, and a symbolic\n"
    "link is kept: the file it points to is replaced. With - as CONTACTS.PVX\n"
    "the records come from standard input, read to its end, and only a\n"
    "terminal answers the question. With - as OUT the file goes to standard\n"
    "output, without a question, and the run is shown on standard error; ./-\n"
    "names a file called -. Options may stand before, between or after the\n"
    "names; -- ends them.\n";
constexpr std::string_view kFormats =
    "For --format=F, F is one of (in any case):\n"
    "  dbf    a dBASE III table, for LibreOffice, Excel, database and GIS\n"
    "         programs\n"
    "  csv    a CSV table in UTF-8, for web spreadsheets and CRM imports\n"
    "  vcard  vCards 3.0 in UTF-8, one per contact, for the address books of\n"
    "         mail programs and phones (also vcf)\n"
    "  xlsx   a workbook of text cells, for Excel, LibreOffice Calc and web\n"
    "         spreadsheets; ZIP codes keep their leading zeros\n"
    "  pdf    label sheets to print, one address label per contact in file\n"
    "         order (or as --sort says), on the sheet that --sheet names, in\n"
    "         DejaVu Sans, made smaller where a line is too long; a line still\n"
    "         too long is cut, and the labels cut are counted on standard error\n"
    "  labels label text in UTF-8 that pvxin reads back: a block of lines a\n"
    "         record, a blank line after each; phone numbers, mailing lists and\n"
    "         markers are not written, and a record pvxin would read otherwise\n"
    "         is counted on standard error (see pvxout(1))\n"
    "Without --format, OUT's name tells the format: .dbf, .csv, .vcf or .vcard,\n"
    ".xlsx, .pdf, .labels, in any case; a name of none of these (.txt among\n"
    "them), and -, is a dBASE table. A --format that another of these endings\n"
    "contradicts is refused.\n"
    "\n"
    "For --sort=S, S is one of (in any case): none, the file's order; zip, by\n"
    "ZIP code and ZIP+4, as presorted mail goes; name, by last and then first\n"
    "name. Records of the same key keep their order, and the contact file is\n"
    "not changed. A sort keeps an index of every record's key in memory (about\n"
    "20 MB for 1,000,000 records by ZIP code, 48 MB by name) and reads the\n"
    "records by their place, so it needs a file, not - as CONTACTS.PVX.\n"
    "\n";
constexpr std::string_view kErrorLines =
    "Every refusal and failure is told on standard error as well, in one line:\n"
    "pvxout: FILE: REASON. Standard output shows the run as the DOS program did,\n"
    "or standard error with - as OUT.\n"
    "\n";
constexpr std::string_view kFormatHelp =
    "what to write: a dBASE III table (dbf), a CSV table (csv), vCards (vcard), a workbook "
    "(xlsx), label sheets (pdf) or label text (labels); without it, what OUT's name ends in, "
    "or a table";
constexpr std::string_view kSheetHelp =
    "the label sheet that PDF is printed on, 5160 unless named (the sheets are listed below)";
constexpr std::string_view kSortHelp =
    "the order of the records written: none (the file's, unless named), zip (ZIP code and "
    "ZIP+4) or name (last, then first name)";
constexpr std::string_view kCodePageHelp =
    "the code page of the contact file's text: 437 (the DOS program's) unless named. A table "
    "names it, so that readers decode its letters, and names none with --codepage=none; CSV, "
    "vCards, workbooks, label sheets and labels are converted from it to UTF-8.";
// The --codepage that leaves a table's code page unnamed, as the DOS program's tables did.
constexpr std::string_view kNoCodePage = "none";

// The label sheets, a line each: "  5160   US Letter, 3 x 10 labels of 2.625 x 1 in".
std::string LabelSheetLines() {
  std::string lines = "For --sheet=NAME, NAME is one of (in any case):\n";
  for (const pvx::LabelSheet& sheet : pvx::kLabelSheets) {
    lines += "  " + std::string(sheet.name) + std::string(7 - sheet.name.size(), ' ') +
             pvx::LabelSheetSummary(sheet) + "\n";
  }
  return lines + "\n";
}

// The formats, the code pages' numbers on a line of their own, where scripts find them, the
// label sheets, and where refusals and failures are told.
std::string FormatsCodePagesAndErrorLines() {
  return std::string(kFormats) + "For --codepage=N, N is " + std::string(kNoCodePage) +
         " or one of:\n  " + pvx::CodePageNumbers() + "\n\n" + LabelSheetLines() +
         std::string(kErrorLines);
}

// --sheet=NAME.
std::string TakeSheet(const std::string& name, pvx::PvxoutOptions& options) {
  const pvx::LabelSheet* const sheet = pvx::LabelSheetNamed(name);
  if (sheet == nullptr) return "unknown sheet; accepted are " + pvx::LabelSheetNames();
  options.sheet = sheet;
  options.sheet_named = true;
  return "";
}

// --format=F.
std::string TakeFormat(const std::string& name, std::optional<pvx::OutputFormat>& format) {
  const std::optional<pvx::OutputFormat> named = pvx::OutputFormatNamed(name);
  if (!named) return "unknown format; accepted are " + pvx::OutputFormatNames();
  format = *named;
  return "";
}

// --sort=S.
std::string TakeSort(const std::string& name, pvx::RecordSort& sort) {
  const std::optional<pvx::RecordSort> named = pvx::RecordSortNamed(name);
  if (!named) return "unknown sort; accepted are " + pvx::RecordSortNames();
  sort = *named;
  return "";
}

// --codepage=N: code page N, and its language driver for the table; none names no code page
// in the table, whose text formats are converted from 437.
std::string TakeCodePage(const std::string& number, pvx::PvxoutOptions& options) {
  if (number == kNoCodePage) {
    options.language_driver = pvx::kDbfNoLanguageDriver;
    options.code_page = pvx::kDosCodePage;
    return "";
  }
  int value = 0;
  const char* const last = number.data() + number.size();
  const auto [stop, error] = std::from_chars(number.data(), last, value);
  const std::optional<std::uint8_t> driver = number.empty() || error != std::errc() || stop != last
                                                 ? std::nullopt
                                                 : pvx::DbfLanguageDriver(value);
  if (!driver) {
    return "unknown code page; accepted are " + std::string(kNoCodePage) + ", " +
           pvx::CodePageNumbers();
  }
  options.language_driver = *driver;
  options.code_page = value;
  return "";
}

// pvxout's own options, one line each, taken into `options`, and --format into
// `named_format`; --help and --version come with every program.
std::vector<pvx::Option> OwnOptions(pvx::PvxoutOptions& options,
                                    std::optional<pvx::OutputFormat>& named_format) {
  return {
      {"yes", 'y', "", "replace an existing file without asking",
       [&options](const std::string&) {
         options.replace_without_asking = true;
         return std::string();
       }},
      {"format", 'f', "F", std::string(kFormatHelp),
       [&named_format](const std::string& f) { return TakeFormat(f, named_format); }},
      {"codepage", 0, "N", std::string(kCodePageHelp),
       [&options](const std::string& n) { return TakeCodePage(n, options); }},
      {"sheet", 0, "NAME", std::string(kSheetHelp),
       [&options](const std::string& name) { return TakeSheet(name, options); }},
      {"sort", 0, "S", std::string(kSortHelp),
       [&options](const std::string& s) { return TakeSort(s, options.sort); }},
      {"quiet", 'q', "", std::string(pvx::kQuietHelp),
       [&options](const std::string&) { return options.quiet = true, std::string(); }},
  };
}

// On a terminal a fresh key; otherwise the first byte of standard input, none when it is empty.
int ReadAnswer() {
  if (pvx::IsTerminal(STDIN_FILENO)) return pvx::ReadFreshKey(STDIN_FILENO);
  std::uint8_t byte;
  return pvx::ReadSome(STDIN_FILENO, {&byte, 1}).count == 1 ? byte : -1;
}

// With the records on standard input, only the user's terminal can answer;
// without one there is no answer.
int ReadAnswerFromTerminal() {
  int error = 0;
  pvx::PosixFile terminal = pvx::SystemFiles().Open("/dev/tty", O_RDWR | O_NOCTTY, 0, error);
  return terminal.is_open() ? pvx::ReadFreshKey(terminal.fd()) : -1;
}

pvx::DbfDate LocalDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

int Run(int argc, char** argv) {
  // A closed pipe or terminal does not cut the conversion short: the write
  // fails and is told at the end, or, for the file's bytes, ends the run
  // quietly (kExitClosedPipe).
  ::signal(SIGPIPE, SIG_IGN);
  // The mask can only be read by setting it; the run is single-threaded.
  const mode_t mask = ::umask(0);
  ::umask(mask);

  pvx::StandardOutput standard_output;
  pvx::PvxoutOptions options;
  std::optional<pvx::OutputFormat> named_format;
  const std::vector<pvx::Option> own_options = OwnOptions(options, named_format);
  const std::string epilogue = FormatsCodePagesAndErrorLines();
  const pvx::ProgramText program = {pvx::kPvxoutName, "[OPTION]... CONTACTS.PVX|- OUT", kAbout,
                                    epilogue, pvx::kPvxoutExitStatuses};
  const pvx::CommandLine command_line = pvx::ReadCommandLine(
      {argv + 1, argv + argc}, program, own_options, standard_output, pvx::StandardError());
  if (command_line.exit_status) {
    return pvx::StatusAfterOutput(standard_output, program.name, *command_line.exit_status,
                                  pvx::StandardError());
  }
  options.names = command_line.names;
  // Told before any file is opened, so that no file is named for a format it is not.
  std::string refusal = pvx::ChooseOutputFormat(
      named_format, options.names.size() == 2 ? options.names[1] : "", options.format);
  if (refusal.empty() && options.sheet_named && options.names.size() == 2 &&
      options.format != pvx::OutputFormat::kPdf) {
    refusal = "--sheet names a label sheet, but " +
              std::string(pvx::OutputFormatFile(options.format)) + " is written";
  }
  if (!refusal.empty()) {
    pvx::RefuseCommandLine(pvx::StandardError(), program.name, options.names[1], refusal);
    return pvx::StatusAfterOutput(standard_output, program.name, pvx::kExitUsage,
                                  pvx::StandardError());
  }
  const bool records_on_standard_input =
      !options.names.empty() && options.names[0] == pvx::kStandardInputName;
  // A sort reads the records by their place, which a stream has none of.
  if (records_on_standard_input && options.sort != pvx::RecordSort::kNone) {
    pvx::RefuseCommandLine(pvx::StandardError(), program.name, options.names[0],
                           "--sort reads the records by their place: name the contact file");
    return pvx::StatusAfterOutput(standard_output, program.name, pvx::kExitUsage,
                                  pvx::StandardError());
  }
  // With the file written to standard output, the run is shown on standard error.
  const bool file_on_standard_output =
      options.names.size() == 2 && pvx::NamesStandardOutput(options.names[1]);
  pvx::Console console(file_on_standard_output ? pvx::StandardError() : standard_output,
                       pvx::IsTerminal(file_on_standard_output ? STDERR_FILENO : STDOUT_FILENO));
  const int status = pvx::RunPvxout(
      options, {console, records_on_standard_input ? &ReadAnswerFromTerminal : &ReadAnswer,
                LocalDate(), mask});
  return pvx::StatusAfterOutput(standard_output, program.name, status, pvx::StandardError());
}

// Memory held back from the start for the report of memory that runs out:
// without it the exception itself could find none, and the run would abort.
// Given up once, by whichever thread runs out first.
constexpr std::size_t kReportReserve = 64 * 1024;
std::atomic<void*> report_reserve = nullptr;

[[noreturn]] void ReleaseReserveAndThrow() {
  std::free(report_reserve.exchange(nullptr));
  throw std::bad_alloc();
}

}  // namespace

int main(int argc, char** argv) {
  const pvx::ClosedPipeEnding closed_pipe_ending;
  pvx::OpenMissingStandardStreams();
  report_reserve = std::malloc(kReportReserve);
  if (report_reserve == nullptr) {
    // Not even StandardError() can be had: it is made on first use.
    constexpr std::string_view kNoMemory = "pvxout: Cannot allocate memory\n";
    static_assert(kNoMemory.starts_with(pvx::kPvxoutName));
    [[maybe_unused]] const ssize_t ignored =
        ::write(STDERR_FILENO, kNoMemory.data(), kNoMemory.size());
    return pvx::kPvxoutTableFailed;
  }
  std::set_new_handler(ReleaseReserveAndThrow);
  try {
    // Ended once the run has removed its spool.
    const int status = Run(argc, argv);
    return status == pvx::kExitClosedPipe ? closed_pipe_ending.End() : status;
  } catch (const std::bad_alloc&) {
    // Where the run could not report it itself: no table has been touched then.
    pvx::WriteErrorLine(pvx::StandardError(), pvx::kPvxoutName, "", std::strerror(ENOMEM));
    return pvx::kPvxoutTableFailed;
  }
}
