// The run of pvxout: one contact record file in, one dBASE III table out, or
// with --format=csv or --format=vcard a CSV table or vCards (written the same way).
//
// The user's files are never lost: the input is read under a shared lock, so
// a running pvxin is waited for, and checked before the table's name is
// touched; the new table is written to an unnamed file in the table's folder
// that replaces the table's name in one rename only once it is complete and
// synced to the disk, and the folder is synced after the rename. On any
// failure before the rename the temporary file goes and an existing table
// stays as it was.
#ifndef PVX_EXPORTER_PVXOUT_H_
#define PVX_EXPORTER_PVXOUT_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/file.h"
#include "exporter/dbf_table.h"

namespace pvx {

// Exit statuses of the run.
enum PvxoutExit : int {
  kPvxoutComplete = 0,  // also when the user declines to replace an existing table
  kPvxoutUsage = 1,
  kPvxoutCannotOpenInput = 2,
  kPvxoutInputEmpty = 3,
  kPvxoutCannotCreateTable = 4,
  kPvxoutBadFormat = 5,
  kPvxoutInputFailed = 6,
  kPvxoutTableFailed = 7,
  kPvxoutSameFile = 8,
};

struct PvxoutEnvironment {
  // Where every text goes; flushed before the question and at the end of the run.
  Console& console;
  // The answer to the question whether an existing table may be replaced: one
  // byte, or -1 when there is none. Asked only when the table exists.
  std::function<int()> answer;
  // The date stamped into the table.
  DbfDate today;
  // The process's file mode creation mask; the new table gets 0666 less it.
  mode_t umask;
  // Makes the table's file, its name and the syncs.
  FileSystem& files = SystemFiles();
};

// Runs pvxout on `args` (the arguments after the program name: the contact
// record file and the table; more are ignored) and returns the exit status.
int RunPvxout(const std::vector<std::string>& args, const PvxoutEnvironment& env);

}  // namespace pvx

#endif  // PVX_EXPORTER_PVXOUT_H_
