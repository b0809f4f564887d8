#include "exporter/debris.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file.h"

namespace pvx {
namespace {

bool IsTempTableName(std::string_view name) {
  return name.size() == kTempTablePrefix.size() + kTempTableLetters &&
         name.starts_with(kTempTablePrefix);
}

// Whether no one holds a lock on `file`: a shared lock can then be had at once.
bool Unheld(const PosixFile& file) {
  struct flock whole = {};
  whole.l_type = F_RDLCK;
  whole.l_whence = SEEK_SET;
  return ::fcntl(file.fd(), F_OFD_SETLK, &whole) == 0;
}

void RemoveIfUnheld(int folder, const char* name) {
  // Read-only and without blocking: a FIFO of that name does not hold the run.
  const int fd = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  const PosixFile file(fd);
  struct stat opened;
  struct stat named;
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !Unheld(file)) return;
  // The name may have been given to another file since it was opened.
  if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != opened.st_ino ||
      named.st_dev != opened.st_dev) {
    return;
  }
  ::unlinkat(folder, name, 0);
}

}  // namespace

void RemoveDebris(const std::string& folder) {
  DIR* const entries = ::opendir(folder.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    if (IsTempTableName(entry->d_name)) RemoveIfUnheld(::dirfd(entries), entry->d_name);
  }
  ::closedir(entries);
}

}  // namespace pvx
