// pvxout CONTACTS.PVX OUT: converts a contact record file into a dBASE III table, CSV or vCards.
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
    "Usage: pvxout [--format=F] [--codepage=N] CONTACTS.PVX OUT\n"
    "Converts a contact record file into a dBASE III table with today's date\n"
    "(years 1900 to 2155), a CSV table or vCards. An existing file is replaced\n"
    "only after the answer Y, and by CSV or vCards only when it is of their\n"
    "format; when standard input is no terminal, its first byte is the answer\n"
    "(echo y | pvxout ...).\n"
    "\n"
    "  --format=F    what to write; F is one of:\n"
    "                  dbf    a dBASE III table (the default), for LibreOffice,\n"
    "                         Excel, database and GIS programs\n"
    "                  csv    a CSV table in UTF-8, for web spreadsheets and\n"
    "                         CRM imports\n"
    "                  vcard  vCards 3.0 in UTF-8, one per contact, for the\n"
    "                         address books of mail programs and phones\n"
    "  --codepage=N  the code page of the contact file's text (files from the\n"
    "                DOS program use 437). A table names it, so that readers\n"
    "                decode its letters; without it the table names none. CSV\n"
    "                and vCards are converted from it to UTF-8, from 437\n"
    "                without it. N is one of:\n"
    "    ";
constexpr std::string_view kHelpAfterCodePages =
    "\n"
    "\n"
    "Exit status:\n"
    "  0  the file was written, or the answer was not Y\n"
    "  1  fewer than two file names, an unknown format or code page\n"
    "  2  the contact record file cannot be opened\n"
    "  3  the contact record file is empty\n"
    "  4  the file cannot be created, the existing one is of another format,\n"
    "     or today's date is outside 1900 to 2155 (tables only)\n"
    "  5  the contact record file's length is no multiple of 218 bytes\n"
    "  6  reading or closing the contact record file failed\n"
    "  7  writing or closing the new file failed\n"
    "  8  both names lead to the same file\n";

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
  pvx::Console console(standard_output, pvx::IsTerminal(STDOUT_FILENO));
  const int status = pvx::RunPvxout(args, {console, &ReadAnswer, LocalDate(), mask});
  standard_output.release();
  return status;
}
