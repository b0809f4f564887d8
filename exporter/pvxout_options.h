// What a run of pvxout is given: the command line's options, where it
// reads and writes, and how it ends (its exit statuses).
#ifndef PVX_EXPORTER_PVXOUT_OPTIONS_H_
#define PVX_EXPORTER_PVXOUT_OPTIONS_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/error_output.h"
#include "common/exit_status.h"
#include "common/file_system.h"
#include "exporter/output_format.h"
#include "formats/code_pages.h"
#include "formats/dbf/dbf_table.h"
#include "formats/pdf/label_sheets.h"
#include "formats/record_order.h"

namespace pvx {

// The program's name, which its messages begin with.
inline constexpr std::string_view kPvxoutName = "pvxout";

// Exit statuses of the run, besides kExitUsage and kExitWriteError.
enum PvxoutExit : int {
  kPvxoutComplete = 0,  // also when the user declines to replace an existing table ("kept")
  kPvxoutCannotOpenInput = 2,
  kPvxoutInputEmpty = 3,
  kPvxoutCannotCreateTable = 4,
  kPvxoutBadFormat = 5,
  kPvxoutInputFailed = 6,
  kPvxoutTableFailed = 7,
  kPvxoutSameFile = 8,
  kPvxoutNoAnswer = 9,  // no answer could be read; the table was kept
};

// What each exit status means; --help lists them.
inline constexpr ExitStatus kPvxoutExitStatuses[] = {
    {kPvxoutComplete,
     "the file was written, or the answer was not Y (\"pvxout: OUT: kept\" on standard error)"},
    {kExitUsage,
     "an unknown option, format, code page, sheet or sort, a --format that OUT's name "
     "contradicts, --sheet for another format than PDF, --sort with - as CONTACTS.PVX, or not "
     "exactly two file names"},
    {kPvxoutCannotOpenInput,
     "the contact record file cannot be opened or locked, or is no regular file"},
    {kPvxoutInputEmpty, "the contact record file is empty"},
    {kPvxoutCannotCreateTable,
     "the file cannot be created, a file of another format or a write-protected one stands "
     "under its name, today's date is outside 1900 to 2155 (tables only), or the font of "
     "label sheets is not installed (PDF only)"},
    {kPvxoutBadFormat,
     "the contact record file's length is no multiple of 218 bytes, it holds more records than "
     "the format can, or it is no contact record file: a dBASE table (the names the wrong way "
     "round), a CSV or vCard file, an office file, an archive, or text"},
    {kPvxoutInputFailed, "reading or closing the contact record file failed"},
    {kPvxoutTableFailed, "writing the new file or putting it in place failed, or memory ran out"},
    {kPvxoutSameFile, "both names lead to the same file"},
    {kPvxoutNoAnswer, "no answer could be read; the file was kept"},
    {kExitWriteError, "writing to standard output failed (with - as OUT, the file's bytes)"},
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
  // The code page that CSV, vCards, workbooks and labels are converted from (--codepage).
  int code_page = kDosCodePage;
  // The label sheet that PDF is printed on (--sheet), and whether --sheet named it.
  const LabelSheet* sheet = &kLabelSheets[0];
  bool sheet_named = false;
  // The order the records are written in (--sort): as they stand in the file unless named.
  RecordSort sort = RecordSort::kNone;
  // --quiet: the console shows no banner, no progress and no "Conversion Complete.", only the
  // question and what a refusal or failure tells.
  bool quiet = false;
};

}  // namespace pvx

#endif  // PVX_EXPORTER_PVXOUT_OPTIONS_H_
