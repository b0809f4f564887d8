// pvxout CONTACTS.PVX CONTACTS.DBF: converts a contact record file into a dBASE III table.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/file.h"
#include "common/terminal.h"
#include "exporter/pvxout.h"

namespace {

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
  pvx::Console console(standard_output, pvx::IsTerminal(STDOUT_FILENO));
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = pvx::RunPvxout(args, {console, &ReadAnswer, LocalDate(), mask});
  standard_output.release();
  return status;
}
