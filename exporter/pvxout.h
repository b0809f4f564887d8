// The run of pvxout: one contact record file in, one dBASE III table out, or
// with --format=csv, --format=vcard or --format=xlsx a CSV table, vCards or
// a workbook, written the same way; "the table" below is the file written,
// in any of the formats. With the table named kStandardInputName it goes to
// standard output instead, without a question, and nothing below about the
// table's name holds.
//
// The user's files are never lost: the input is read under a shared lock, so
// a running pvxin is waited for, and checked before the table's name is
// touched; the new table is written to an unnamed file in the table's folder
// that replaces the table's name in one rename only once it is complete and
// synced to the disk, and the folder is synced after the rename. On any
// failure before the rename the temporary file goes and an existing table
// stays as it was.
//
// Only a file of the format written is replaced, whatever the answer, and
// it keeps its mode and, as far as the system allows, its owner and group; a
// symbolic link stays and the table it points to is replaced. Where no table
// stood at the start, the new one takes the name only while it is still
// free: a table that appeared meanwhile is asked about then.
#ifndef PVX_EXPORTER_PVXOUT_H_
#define PVX_EXPORTER_PVXOUT_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/error_output.h"
#include "common/file_system.h"
#include "exporter/dbf_table.h"
#include "exporter/output_format.h"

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
  std::uint8_t language_driver = kDbfCodePages[0].language_driver;
  // The code page that CSV, vCards and workbooks are converted from (--codepage).
  int code_page = kDosCodePage;
};

static_assert(kDbfCodePages[0].number == kDosCodePage);

// Runs pvxout as `options` ask and returns the exit status. It ignores
// SIGXFSZ from then on, so that a file size limit is a failed write. With the contact
// record file named kStandardInputName the records are read from standard
// input as a stream to its end, and the table's record count is set once it
// has ended; `answer` must then not read standard input. With the table named
// kStandardInputName it is written to standard output (through an unnamed
// file in $TMPDIR or /tmp where it cannot be written as it goes), the
// console must not be standard output, and a failed write there is
// kExitWriteError.
int RunPvxout(const PvxoutOptions& options, const PvxoutEnvironment& env);

}  // namespace pvx

#endif  // PVX_EXPORTER_PVXOUT_H_
