#include "common/output_debris.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "common/posix_file.h"

namespace pvx {
namespace {

bool IsHiddenOutputName(std::string_view name) {
  return name.size() == kHiddenOutputPrefix.size() + kHiddenOutputLetters &&
         name.starts_with(kHiddenOutputPrefix);
}

void RemoveIfUnheld(FileSystem& files, const std::string& path) {
  // Read-only and without blocking: a FIFO of that name does not hold the run.
  int error = 0;
  PosixFile file = files.Open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW, 0, error);
  if (!file.is_open()) return;
  struct stat opened;
  struct stat named;
  // A shared lock that can be had at once: no run holds the file. The name
  // may have been given to another file since it was opened.
  if (files.StatFile(file, opened) == 0 && S_ISREG(opened.st_mode) &&
      files.TryLock(file, LockMode::kShared) == 0 && files.StatLink(path, named) == 0 &&
      SameFile(opened, named)) {
    files.Remove(path);
  }
  files.Close(file);
}

}  // namespace

void RemoveDebris(FileSystem& files, const std::string& folder) {
  std::vector<std::string> names;
  if (files.ListFolder(folder, names) != 0) return;
  for (const std::string& name : names) {
    if (IsHiddenOutputName(name))
      RemoveIfUnheld(files, (std::filesystem::path(folder) / name).string());
  }
}

}  // namespace pvx
