#include "common/atomic_output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "common/output_debris.h"
#include "common/stop_handlers.h"

namespace pvx {
namespace {

// The temporary file's name, for the signal handler that removes it when the
// run is interrupted. Empty while there is none.
char pending_temp_path[PATH_MAX];
// Tries at a free temporary name before the folder is taken as unusable.
constexpr int kNameTries = 100;
constexpr std::string_view kNameLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

StopHandlers stop_handlers;

// Only what is safe in a signal handler: the system's own unlink.
void RemoveTempAndPassOn(int signal_number) {
  if (pending_temp_path[0] != '\0') ::unlink(pending_temp_path);
  stop_handlers.PassOn(signal_number);
}

// The stop signals are held back (StopSignalsHeld) wherever a name is given
// or dropped: the name and the handler that removes it change together, so
// a signal never finds one without the other.

}  // namespace

AtomicOutputFile::AtomicOutputFile(const std::string& name, mode_t mode, FileSystem& files)
    : name_(name), files_(files) {
  // A name that ends in a slash names a folder.
  error_ = EISDIR;
  if (std::filesystem::path(name).filename().empty()) return;
  const std::string folder = FolderOf(name);
  path_ = (std::filesystem::path(folder) / kHiddenOutputPrefix).string() +
          std::string(kHiddenOutputLetters, 'X');
  error_ = ENAMETOOLONG;
  if (path_.size() >= sizeof pending_temp_path) return;
  // Opened first, so that a folder whose names cannot be synced is refused
  // before anything is written.
  folder_ = files_.Open(folder, O_RDONLY | O_DIRECTORY, 0, error_);
  if (!folder_.is_open()) return;
  RemoveDebris(files_, folder);
  // Locked until the file is gone or has its name, so that no other run
  // takes it for debris. A lock that the file system refuses only leaves the
  // file to the fate of a killed run's: none.
  file_ = files_.OpenUnnamed(folder, error_);
  if (file_.is_open()) {
    files_.Lock(file_, LockMode::kExclusive);
  } else if ((error_ != EOPNOTSUPP && error_ != EISDIR) || !CreateHidden()) {
    return;
  }
  int ignored = 0;
  held_ = files_.Duplicate(file_.fd(), ignored);
  // Both ways make the file private; it is to be as readable as `mode` says.
  error_ = files_.ChangeMode(file_, mode);
  if (error_ != 0) Remove();
}

AtomicOutputFile::~AtomicOutputFile() { Remove(); }

bool AtomicOutputFile::CreateHidden() {
  const std::string pattern = path_;
  for (int i = 0; i < kNameTries; ++i) {
    {
      const StopSignalsHeld held;
      path_ = pattern;
      file_ = files_.CreateTemporary(path_, error_);
      if (!file_.is_open()) return false;
      Named();
    }
    // Another run that removed debris may have found the name before the
    // lock: it held the file then, so the lock waits until it is done.
    files_.Lock(file_, LockMode::kExclusive);
    if (KeepsHiddenName()) return true;
    {
      const StopSignalsHeld held;
      Forget();  // the name is gone, or another file's by now
    }
    files_.Close(file_);
  }
  error_ = EEXIST;
  return false;
}

bool AtomicOutputFile::KeepsHiddenName() {
  struct stat opened;
  struct stat named;
  if (files_.StatFile(file_, opened) != 0) return true;  // as good as it was before the lock
  return files_.StatLink(path_, named) == 0 && SameFile(opened, named);
}

int AtomicOutputFile::PutInPlace(bool replace) {
  if (const int error = files_.Sync(file_); error != 0) return error;
  if (!replace) return TakeFreeName();
  if (!named()) {
    if (const int error = LinkUnderTempName(); error != 0) return error;
  }
  if (const int error = files_.Close(file_); error != 0) return error;
  {
    const StopSignalsHeld held;
    if (const int error = files_.Rename(path_, name_); error != 0) return error;
    Forget();
  }
  return files_.Sync(folder_);
}

int AtomicOutputFile::TakeFreeName() {
  if (const int error = files_.Link(file_, name_); error != 0) return error;
  // A temporary name that stays is a second name of the file, which a later run removes.
  DropTempName();
  if (const int error = files_.Close(file_); error != 0) return error;
  return files_.Sync(folder_);
}

int AtomicOutputFile::LinkUnderTempName() {
  const std::string pattern = path_;
  const StopSignalsHeld held;
  std::random_device random;
  int error = EEXIST;
  for (int i = 0; i < kNameTries && error == EEXIST; ++i) {
    path_ = pattern;
    for (auto letter = path_.end() - 6; letter != path_.end(); ++letter) {
      *letter = kNameLetters[random() % kNameLetters.size()];
    }
    error = files_.Link(file_, path_);
  }
  if (error == 0) Named();
  return error;
}

bool AtomicOutputFile::named() const { return pending_temp_path[0] != '\0'; }

void AtomicOutputFile::Named() {
  std::memcpy(pending_temp_path, path_.c_str(), path_.size() + 1);
  stop_handlers.Install(RemoveTempAndPassOn);
}

void AtomicOutputFile::DropTempName() {
  const StopSignalsHeld held;
  if (named()) files_.Remove(path_);
  Forget();
}

void AtomicOutputFile::Remove() {
  files_.Close(file_);
  DropTempName();
  files_.Close(held_);
}

void AtomicOutputFile::Forget() {
  if (!named()) return;
  pending_temp_path[0] = '\0';
  stop_handlers.Restore();
}

}  // namespace pvx
