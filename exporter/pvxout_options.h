// What a run of pvxout is given: the command line's options, where it
// reads and writes, and how it ends (its exit statuses).
#ifndef PVX_EXPORTER_PVXOUT_OPTIONS_H_
#define PVX_EXPORTER_PVXOUT_OPTIONS_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/error_output.h"
#include "common/file_system.h"
#include "exporter/output_format.h"
#include "formats/code_pages.h"
#include "formats/dbf/dbf_table.h"

namespace pvx {

// Exit statuses of the run.
enum PvxoutExit : int {
  kPvxoutComplete = 0,  // also when the user declines to replace an existing table ("kept")
  kPvxoutUsage = 1,
  kPvxoutCannotOpenInput = 2,
  kPvxoutInputEmpty = 3,
  kPvxoutCannotCreateTable = 4,
  kPvxoutBadFormat = 5,
  kPvxoutInputFailed = 6,
  kPvxoutTableFailed = 7,
  kPvxoutSameFile = 8,
  kPvxoutNoAnswer = 9,  // no answer could be read; the table was kept
};

struct PvxoutEnvironment {
  // Where every text goes; flushed before the question and at the end of the run.
  Console& console;
  // The answer to the question whether an existing table may be replaced: one
  // byte, or -1 when there is none. Asked only when the table exists and
  // --yes has not answered it.
  std::function<int()> answer;
  // The date stamped into the table.
  DbfDate today;
  // The process's file mode creation mask; the new table gets 0666 less it.
  mode_t umask;
  // Makes every call the run makes on a file.
  FileSystem& files = SystemFiles();
  // Where each refusal and failure is told in one line, beside the console's text.
  OutputFile& errors = StandardError();
};

// What the command line asks of a run.
struct PvxoutOptions {
  // The contact record file and the table; any other number of names is refused.
  std::vector<std::string> names;
  // Replace an existing table without asking (--yes).
  bool replace_without_asking = false;
  // What is written (--format).
  OutputFormat format = OutputFormat::kDbf;
  // The code page that the table's header names (--codepage): the DOS program's, 437, unless
  // another or none is named.
  std::uint8_t language_driver = kCodePages[0].dbf_language_driver;
  // The code page that CSV, vCards and workbooks are converted from (--codepage).
  int code_page = kDosCodePage;
};

}  // namespace pvx

#endif  // PVX_EXPORTER_PVXOUT_OPTIONS_H_
