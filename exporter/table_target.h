// The file that the table's name leads to (the name of the file pvxout
// writes, in any format), what stands there, and the owner and mode that its
// replacement takes over. Every file call goes through a FileSystem.
#ifndef PVX_EXPORTER_TABLE_TARGET_H_
#define PVX_EXPORTER_TABLE_TARGET_H_

#include <sys/stat.h>

#include <string>

#include "common/file_system.h"
#include "common/posix_file.h"
#include "exporter/output_format.h"

namespace pvx {

// Sets `target` to the path of the file that `name` leads to: `name` itself
// unless it is a symbolic link; for a link, the path that its links lead to,
// followed one by one, whether or not a file is there yet. A new table goes
// there, so that the link stays a link and the table it points to is
// replaced in its own folder. Returns the errno of a link that cannot be
// read, or 0.
int TableTarget(FileSystem& files, const std::string& name, std::string& target);

// What stands at a table's path before it is written.
enum class TableState {
  kMissing,         // nothing, or nothing that can be looked at: the table is created
  kReplaceable,     // a file of the format written that this user may write to
  kSameAsInput,     // the contact record file itself
  kNoRegularFile,   // a folder, a device, a FIFO or a socket
  kWriteProtected,  // a file without write permission, for this user or for anyone
  kUnreadable,      // a file that cannot be read to tell its format
  kOtherFormat,     // a file that is not of the format written
};

// What stands at `path` (from TableTarget) for a run that writes `format`,
// looked at without changing it; `input` is the status of the open contact
// record file. `table` gets the status of the file found there, unless the
// state is kMissing.
TableState TableStateAt(FileSystem& files, const std::string& path, OutputFormat format,
                        const struct stat& input, struct stat& table);

// Gives `file` the mode of the table it is to replace, and its owner and
// group as far as the system allows: a user who may not give a file away
// keeps it, and keeps the group too unless it is one of the user's.
// Returns the errno of the change of mode, or 0.
int TakeOverOwnerAndMode(FileSystem& files, const PosixFile& file, const struct stat& table);

}  // namespace pvx

#endif  // PVX_EXPORTER_TABLE_TARGET_H_
