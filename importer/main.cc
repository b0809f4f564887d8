// pvxin LABELS CONTACTS: appends one contact record per label to CONTACTS.
#include <unistd.h>

#include <span>

#include "common/console.h"
#include "common/file.h"
#include "common/terminal.h"
#include "importer/pvxin.h"

int main(int argc, char** argv) {
  // Standard output belongs to the process: it is written through, never closed.
  pvx::PosixFile out(STDOUT_FILENO);
  int status;
  {
    pvx::Console console(out, pvx::IsTerminal(STDOUT_FILENO));
    const std::span<const char* const> args =
        argc > 1 ? std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1))
                 : std::span<const char* const>();
    status = pvx::RunPvxin(args, console, pvx::IsTerminal(STDIN_FILENO));
  }
  out.release();
  return status;
}
