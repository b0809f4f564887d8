// The run of pvxout: one contact record file in, one dBASE III table out.
//
// The user's files are never lost: the input is read under a shared lock, so
// a running pvxin is waited for, and checked before the table's name is
// touched; the new table is written to an unnamed file in the table's folder
// that replaces the table's name in one rename only once it is complete and
// synced to the disk, and the folder is synced after the rename. On any
// failure before the rename the temporary file goes and an existing table
// stays as it was.
//
// Only a dBASE III table is replaced, whatever the answer, and it keeps its
// mode and, as far as the system allows, its owner and group; a symbolic link
// stays and the table it points to is replaced. Where no table stood at the
// start, the new one takes the name only while it is still free: a table
// that appeared meanwhile is asked about then.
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
  kPvxoutNoAnswer = 9,  // no answer could be read; the table was kept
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
  // Where a line says why a file was refused or kept; none when null.
  OutputFile* errors = nullptr;
};

// Runs pvxout on `args` (the arguments after the program name: the options,
// the contact record file and the table, and no other name) and returns the
// exit status. It ignores SIGXFSZ from then on, so that a file size limit is
// a failed write.
int RunPvxout(const std::vector<std::string>& args, const PvxoutEnvironment& env);

}  // namespace pvx

#endif  // PVX_EXPORTER_PVXOUT_H_
