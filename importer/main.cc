// pvxin [--from-code=CODE] LABELS CONTACTS: appends one contact record per label to CONTACTS.
#include <limits.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/file.h"
#include "common/info_options.h"
#include "common/terminal.h"
#include "common/version.h"
#include "importer/pvxin.h"
#include "importer/state_table.h"

namespace {

constexpr std::string_view kHelp =
    "Usage: pvxin [--from-code=CODE] LABELS.TXT|- CONTACTS.PVX\n"
    "Appends one contact record per address label of LABELS.TXT to CONTACTS.PVX,\n"
    "which is created when missing. Labels are blocks of lines parted by blank\n"
    "lines; a label becomes a record only when a blank line follows it.\n"
    "With - as LABELS.TXT the labels come from standard input. Standard input\n"
    "and a label file that is no regular file (a FIFO, /dev/stdin) are read as\n"
    "a stream to its end.\n"
    "The labels are taken as code page 437 bytes; a UTF-8 byte-order mark at the\n"
    "start is passed over. --from-code=CODE converts them from CODE (a name that\n"
    "iconv -f takes: UTF-8, UTF-16, WINDOWS-1252) to code page 437 as they are\n"
    "read, letters that code page lacks transliterated or turned into \"?\".\n"
    "STATEDAT.AAA is read from the current folder, or else from the installed\n"
    "data folder.\n"
    "\n"
    "Exit status:\n"
    "  0    the labels were converted\n"
    "  1    fewer than two file names, or a CODE that iconv does not know\n"
    "  2    no state-name table\n"
    "  3    the label file is missing or empty (a stream of which no byte can be\n"
    "       read); the contact file is not touched\n"
    "  4    both names lead to the same file\n"
    "  5    the labels start with a UTF-16 or UTF-32 byte-order mark (read them\n"
    "       with --from-code)\n"
    "  255  a file operation failed, or the labels hold bytes that are no valid\n"
    "       CODE (see the report, which names their line)\n";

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

// The CPUs this process may run on, which taskset and CPU-limited containers narrow.
int UsableCpus() {
  cpu_set_t cpus;
  if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  return CPU_COUNT(&cpus);
}

}  // namespace

int main(int argc, char** argv) {
  // Standard output belongs to the process: it is written through, never closed.
  pvx::PosixFile out(STDOUT_FILENO);
  const std::vector<std::string> words(argv + 1, argv + argc);
  if (pvx::AnswerInfoOption(words, "pvxin", kHelp, out)) {
    out.release();
    return 0;
  }
  int status;
  {
    pvx::Console console(out, pvx::IsTerminal(STDOUT_FILENO));
    status = pvx::RunPvxin(words, console,
                           {pvx::IsTerminal(STDIN_FILENO), InstalledStateTable(), UsableCpus()});
  }
  out.release();
  return status;
}
