// pvxout [OPTION]... CONTACTS.PVX TABLE.DBF: converts contact records into a dBASE III table.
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
#include "exporter/pvxout.h"

namespace {

constexpr std::string_view kAbout =
    "Converts a contact record file into a dBASE III table with today's date\n"
    "(years 1900 to 2155). An existing table is replaced only after the answer\n"
    "Y; when standard input is no terminal, its first byte is the answer\n"
    "(echo y | pvxout ...).\n"
    "With - as CONTACTS.PVX the records come from standard input, read to its\n"
    "end, and only a terminal answers the question. TABLE.DBF cannot be -, as\n"
    "standard output shows the run: ./- names a file called -. Options may\n"
    "stand before, between or after the names; -- ends them.\n";
constexpr std::string_view kExitStatuses =
    "Every refusal and failure is told on standard error as well, in one line:\n"
    "pvxout: FILE: REASON. Standard output shows the run as the DOS program did.\n"
    "\n"
    "Exit status:\n"
    "  0  the table was written, or the answer was not Y\n"
    "  1  an unknown option or code page, fewer than two file names, or - as\n"
    "     TABLE.DBF\n"
    "  2  the contact record file cannot be opened\n"
    "  3  the contact record file is empty\n"
    "  4  the table cannot be created, or today's date is outside 1900 to 2155\n"
    "  5  the contact record file's length is no multiple of 218 bytes\n"
    "  6  reading or closing the contact record file failed\n"
    "  7  writing or closing the table failed\n"
    "  8  both names lead to the same file\n"
    "  10 the run was done, but writing to standard output failed\n";
constexpr std::string_view kCodePageHelp =
    "name the code page of the table's text, so that readers decode its letters (contact "
    "files from the DOS program use 437). Without it the table names none.";

// The code pages' numbers on a line of their own, where scripts find them.
std::string CodePagesAndExitStatuses() {
  return "For --codepage=N, N is one of:\n  " + pvx::DbfCodePageNumbers() + "\n\n" +
         std::string(kExitStatuses);
}

// --codepage=N: the language driver of code page N.
std::string TakeCodePage(const std::string& number, std::uint8_t& language_driver) {
  int value = 0;
  const char* const last = number.data() + number.size();
  const auto [stop, error] = std::from_chars(number.data(), last, value);
  const std::optional<std::uint8_t> driver = number.empty() || error != std::errc() || stop != last
                                                 ? std::nullopt
                                                 : pvx::DbfLanguageDriver(value);
  if (!driver) return "unknown code page; accepted are " + pvx::DbfCodePageNumbers();
  language_driver = *driver;
  return "";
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
// without one the answer is no.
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
  // pvxout's own options, one line each; --help and --version come with every program.
  const std::vector<pvx::Option> own_options = {
      {"codepage", 0, "N", std::string(kCodePageHelp),
       [&](const std::string& n) { return TakeCodePage(n, options.language_driver); }},
  };
  const std::string epilogue = CodePagesAndExitStatuses();
  const pvx::ProgramText program = {"pvxout", "[OPTION]... CONTACTS.PVX|- TABLE.DBF", kAbout,
                                    epilogue};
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
