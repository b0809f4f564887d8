// pvxout CONTACTS.PVX CONTACTS.DBF: converts a contact record file into a dBASE III table.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/file.h"
#include "common/info_options.h"
#include "common/terminal.h"
#include "exporter/dbf_table.h"
#include "exporter/pvxout.h"

namespace {

// The help text; the code pages are filled in from the table's list.
constexpr std::string_view kHelpBeforeCodePages =
    "Usage: pvxout [--yes] [--codepage=N] CONTACTS.PVX TABLE.DBF\n"
    "Converts a contact record file into a dBASE III table with today's date\n"
    "(years 1900 to 2155). An existing table is replaced only after the answer\n"
    "Y; when standard input is no terminal, its first byte is the answer\n"
    "(echo y | pvxout ...). A file that is no dBASE III table is never replaced.\n"
    "The new table keeps the old one's mode, owner and group, and a symbolic\n"
    "link is kept: the table it points to is replaced.\n"
    "\n"
    "  -y, --yes     replace an existing table without asking\n"
    "  --codepage=N  name the code page of the table's text, so that readers\n"
    "                decode its letters (contact files from the DOS program\n"
    "                use 437). Without it the table names none. N is one of:\n"
    "    ";
constexpr std::string_view kHelpAfterCodePages =
    "\n"
    "\n"
    "Exit status:\n"
    "  0  the table was written, or the answer was not Y\n"
    "  1  not exactly two file names, or an unknown code page\n"
    "  2  the contact record file cannot be opened\n"
    "  3  the contact record file is empty\n"
    "  4  the table cannot be created, a file that is no table (or is write-\n"
    "     protected) stands under its name, or today's date is outside 1900 to 2155\n"
    "  5  the contact record file's length is no multiple of 218 bytes, or it\n"
    "     is a dBASE table (the names the wrong way round)\n"
    "  6  reading or closing the contact record file failed\n"
    "  7  writing or closing the table failed\n"
    "  8  both names lead to the same file\n"
    "  9  no answer could be read; the table was kept\n";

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

pvx::DbfDate LocalDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace

int main(int argc, char** argv) {
  // The mask can only be read by setting it; the run is single-threaded.
  const mode_t mask = ::umask(0);
  ::umask(mask);

  pvx::PosixFile standard_output(STDOUT_FILENO);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string help = std::string(kHelpBeforeCodePages) + pvx::DbfCodePageNumbers() +
                           std::string(kHelpAfterCodePages);
  if (pvx::AnswerInfoOption(args, "pvxout", help, standard_output)) {
    standard_output.release();
    return 0;
  }
  pvx::PosixFile standard_error(STDERR_FILENO);
  pvx::Console console(standard_output, pvx::IsTerminal(STDOUT_FILENO));
  const int status = pvx::RunPvxout(args, {.console = console,
                                           .answer = &ReadAnswer,
                                           .today = LocalDate(),
                                           .umask = mask,
                                           .errors = &standard_error});
  standard_error.release();
  standard_output.release();
  return status;
}
