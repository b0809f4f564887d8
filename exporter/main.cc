// pvxout [OPTION]... CONTACTS.PVX OUT: converts contact records into a dBASE III table, CSV or
// vCards.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/console.h"
#include "common/error_output.h"
#include "common/file_system.h"
#include "common/posix_file.h"
#include "common/standard_streams.h"
#include "common/terminal.h"
#include "exporter/dbf_table.h"
#include "exporter/output_format.h"
#include "exporter/pvxout.h"

namespace {

constexpr std::string_view kAbout =
    "Converts a contact record file into a dBASE III table with today's date\n"
    "(years 1900 to 2155), a CSV table or vCards. An existing file is replaced\n"
    "only after the answer Y; when standard input is no terminal, its first\n"
    "byte is the answer (echo y | pvxout ...). A file that is not of the format\n"
    "written is never replaced. The new file keeps the old one's mode, owner\n"
    "and group, and a symbolic link is kept: the file it points to is replaced.\n"
    "With - as CONTACTS.PVX the records come from standard input, read to its\n"
    "end, and only a terminal answers the question. OUT cannot be -, as\n"
    "standard output shows the run: ./- names a file called -. Options may\n"
    "stand before, between or after the names; -- ends them.\n";
constexpr std::string_view kFormats =
    "For --format=F, F is one of:\n"
    "  dbf    a dBASE III table (the default), for LibreOffice, Excel, database\n"
    "         and GIS programs\n"
    "  csv    a CSV table in UTF-8, for web spreadsheets and CRM imports\n"
    "  vcard  vCards 3.0 in UTF-8, one per contact, for the address books of\n"
    "         mail programs and phones\n"
    "\n";
constexpr std::string_view kExitStatuses =
    "Every refusal and failure is told on standard error as well, in one line:\n"
    "pvxout: FILE: REASON. Standard output shows the run as the DOS program did.\n"
    "\n"
    "Exit status:\n"
    "  0  the file was written, or the answer was not Y\n"
    "  1  an unknown option, format or code page, not exactly two file names,\n"
    "     or - as OUT\n"
    "  2  the contact record file cannot be opened\n"
    "  3  the contact record file is empty\n"
    "  4  the file cannot be created, a file of another format (or a write-\n"
    "     protected one) stands under its name, or today's date is outside\n"
    "     1900 to 2155 (tables only)\n"
    "  5  the contact record file's length is no multiple of 218 bytes, or it\n"
    "     is no contact record file: a dBASE table (the names the wrong way\n"
    "     round), a CSV or vCard file, an office file, an archive, or text\n"
    "  6  reading or closing the contact record file failed\n"
    "  7  writing or closing the new file failed\n"
    "  8  both names lead to the same file\n"
    "  9  no answer could be read; the file was kept\n"
    "  10 the run was done, but writing to standard output failed\n";
constexpr std::string_view kFormatHelp =
    "what to write: a dBASE III table (dbf, the default), a CSV table (csv) or vCards (vcard)";
constexpr std::string_view kCodePageHelp =
    "the code page of the contact file's text (files from the DOS program use 437). A table "
    "names it, so that readers decode its letters; without it the table names none. CSV and "
    "vCards are converted from it to UTF-8, from 437 without it.";

// The formats, the code pages' numbers on a line of their own, where scripts find them, and
// the exit statuses.
std::string FormatsCodePagesAndExitStatuses() {
  return std::string(kFormats) + "For --codepage=N, N is one of:\n  " + pvx::DbfCodePageNumbers() +
         "\n\n" + std::string(kExitStatuses);
}

// --format=F.
std::string TakeFormat(const std::string& name, pvx::OutputFormat& format) {
  const std::optional<pvx::OutputFormat> named = pvx::OutputFormatNamed(name);
  if (!named) return "unknown format; accepted are " + pvx::OutputFormatNames();
  format = *named;
  return "";
}

// --codepage=N: code page N, and its language driver for the table.
std::string TakeCodePage(const std::string& number, pvx::PvxoutOptions& options) {
  int value = 0;
  const char* const last = number.data() + number.size();
  const auto [stop, error] = std::from_chars(number.data(), last, value);
  const std::optional<std::uint8_t> driver = number.empty() || error != std::errc() || stop != last
                                                 ? std::nullopt
                                                 : pvx::DbfLanguageDriver(value);
  if (!driver) return "unknown code page; accepted are " + pvx::DbfCodePageNumbers();
  options.language_driver = *driver;
  options.code_page = value;
  return "";
}

// pvxout's own options, one line each, taken into `options`; --help and
// --version come with every program.
std::vector<pvx::Option> OwnOptions(pvx::PvxoutOptions& options) {
  return {
      {"yes", 'y', "", "replace an existing file without asking",
       [&options](const std::string&) {
         options.replace_without_asking = true;
         return std::string();
       }},
      {"format", 0, "F", std::string(kFormatHelp),
       [&options](const std::string& f) { return TakeFormat(f, options.format); }},
      {"codepage", 0, "N", std::string(kCodePageHelp),
       [&options](const std::string& n) { return TakeCodePage(n, options); }},
  };
}

// On a terminal a fresh key; otherwise the first byte of standard input, none when it is empty.
int ReadAnswer() {
  if (pvx::IsTerminal(STDIN_FILENO)) return pvx::ReadFreshKey(STDIN_FILENO);
  unsigned char byte;
  ssize_t n;
  do {
    n = ::read(STDIN_FILENO, &byte, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? byte : -1;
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

}  // namespace

int main(int argc, char** argv) {
  pvx::OpenMissingStandardStreams();
  // A closed pipe or terminal does not cut the conversion short: the write
  // fails and is told at the end.
  ::signal(SIGPIPE, SIG_IGN);
  // The mask can only be read by setting it; the run is single-threaded.
  const mode_t mask = ::umask(0);
  ::umask(mask);

  pvx::StandardOutput standard_output;
  pvx::PvxoutOptions options;
  const std::vector<pvx::Option> own_options = OwnOptions(options);
  const std::string epilogue = FormatsCodePagesAndExitStatuses();
  const pvx::ProgramText program = {"pvxout", "[OPTION]... CONTACTS.PVX|- OUT", kAbout, epilogue};
  const pvx::CommandLine command_line = pvx::ReadCommandLine(
      {argv + 1, argv + argc}, program, own_options, standard_output, pvx::StandardError());
  if (command_line.exit_status) {
    return pvx::StatusAfterOutput(standard_output, program.name, *command_line.exit_status,
                                  pvx::StandardError());
  }
  options.names = command_line.names;
  if (options.names.size() >= 2 &&
      pvx::RefuseDashAsOutput(pvx::StandardError(), program.name, options.names[1], "the table")) {
    return pvx::kPvxoutUsage;
  }
  const bool records_on_standard_input =
      !options.names.empty() && options.names[0] == pvx::kStandardInputName;
  pvx::Console console(standard_output, pvx::IsTerminal(STDOUT_FILENO));
  const int status = pvx::RunPvxout(
      options, {console, records_on_standard_input ? &ReadAnswerFromTerminal : &ReadAnswer,
                LocalDate(), mask});
  return pvx::StatusAfterOutput(standard_output, program.name, status, pvx::StandardError());
}
