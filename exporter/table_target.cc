#include "exporter/table_target.h"

#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>

namespace pvx {
namespace {

// As many links as the system follows in one name before it gives up (ELOOP).
constexpr int kMostLinks = 40;

}  // namespace

int TableTarget(FileSystem& files, const std::string& name, std::string& target) {
  target = name;
  for (int links = 0; links < kMostLinks; ++links) {
    struct stat st;
    if (files.StatLink(target, st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    std::string text;
    if (const int error = files.ReadLink(target, text); error != 0) return error;
    // A relative link is read from the link's folder.
    target = text.starts_with('/') ? text : FolderOf(target) + "/" + text;
  }
  return 0;
}

TableState TableStateAt(FileSystem& files, const std::string& path, OutputFormat format,
                        const struct stat& input, struct stat& table) {
  if (files.StatName(path, table) != 0) return TableState::kMissing;
  if (SameFile(table, input)) return TableState::kSameAsInput;
  if (!S_ISREG(table.st_mode)) return TableState::kNoRegularFile;
  // Write bits count for root too, who may write to any file: a file that
  // nobody may write to is kept as it would be for anyone else.
  if ((table.st_mode & 0222) == 0 || files.CheckWritable(path) != 0) {
    return TableState::kWriteProtected;
  }
  int error = 0;
  PosixFile file = files.Open(path, O_RDONLY | O_NONBLOCK, 0, error);
  if (!file.is_open()) return TableState::kUnreadable;
  const bool of_format = FileIsOfFormat(files, file, format);
  files.Close(file);
  return of_format ? TableState::kReplaceable : TableState::kOtherFormat;
}

int TakeOverOwnerAndMode(FileSystem& files, const PosixFile& file, const struct stat& table) {
  // The owner first: a change of owner clears the set-user and set-group bits.
  if (files.ChangeOwner(file, table.st_uid, table.st_gid) == EPERM) {
    // Not one of the user's groups either: the file stays the user's, in the user's group.
    files.ChangeOwner(file, static_cast<uid_t>(-1), table.st_gid);
  }
  return files.ChangeMode(file, table.st_mode & 07777);
}

}  // namespace pvx
