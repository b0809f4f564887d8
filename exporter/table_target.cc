#include "exporter/table_target.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "common/file.h"
#include "exporter/dbf_check.h"

namespace pvx {
namespace {

// As many links as the system follows in one name before it gives up (ELOOP).
constexpr int kMostLinks = 40;

// The text of the symbolic link `path`, relative to the link's folder; empty when it cannot be
// read.
std::string LinkText(const std::string& path) {
  char text[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
  if (n <= 0 || static_cast<std::size_t>(n) == sizeof text) return {};
  return std::string(text, static_cast<std::size_t>(n));
}

}  // namespace

std::string TableTarget(const std::string& name) {
  std::string path = name;
  for (int links = 0; links < kMostLinks; ++links) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    const std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
    if (real) return real.get();
    const std::string text = LinkText(path);
    if (text.empty()) return path;
    path = text.front() == '/' ? text : FolderOf(path) + "/" + text;
  }
  return path;
}

TableState CheckTable(const std::string& path, const struct stat& input, struct stat& table) {
  if (::stat(path.c_str(), &table) != 0) return TableState::kMissing;
  if (table.st_dev == input.st_dev && table.st_ino == input.st_ino) {
    return TableState::kSameAsInput;
  }
  if (!S_ISREG(table.st_mode)) return TableState::kNoRegularFile;
  // Write bits count for root too, who may write to any file: a file that
  // nobody may write to is kept as it would be for anyone else.
  if ((table.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    return TableState::kWriteProtected;
  }
  int error = 0;
  const PosixFile file = PosixFile::Open(path, O_RDONLY | O_NONBLOCK, 0, error);
  if (!file.is_open()) return TableState::kUnreadable;
  return IsDbaseTable(file.fd()) ? TableState::kReplaceable : TableState::kNoTable;
}

int TakeOverOwnerAndMode(int fd, const struct stat& table) {
  // The owner first: a change of owner clears the set-user and set-group bits.
  if (::fchown(fd, table.st_uid, table.st_gid) != 0 && errno == EPERM &&
      ::fchown(fd, static_cast<uid_t>(-1), table.st_gid) != 0) {
    // Not one of the user's groups either: the file stays the user's, in the user's group.
  }
  return ::fchmod(fd, table.st_mode & 07777) == 0 ? 0 : errno;
}

}  // namespace pvx
