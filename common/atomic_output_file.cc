#include "common/atomic_output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <span>

#include "common/output_debris.h"

namespace pvx {
namespace {

// The temporary file's name, for the signal handler that removes it when the
// run is interrupted. Empty while there is none.
char pending_temp_path[PATH_MAX];
// Tries at a free temporary name before the folder is taken as unusable.
constexpr int kNameTries = 100;
constexpr std::string_view kNameLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Only what is safe in a signal handler: the system's own unlink.
void RemoveTempAndReraise(int signal_number) {
  if (pending_temp_path[0] != '\0') ::unlink(pending_temp_path);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Holds the clean-up signals back on this thread while it lives: a name that
// is given or dropped meanwhile, and the handler that removes it, change
// together, so a signal never finds one without the other. A signal that
// comes meanwhile is acted on when it ends.
class CleanupSignalsHeld {
 public:
  explicit CleanupSignalsHeld(std::span<const int> signals) {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : signals) sigaddset(&held, signal_number);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~CleanupSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
  CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

TempTable::TempTable(const std::string& table_name, mode_t mode, FileSystem& files)
    : table_name_(table_name), files_(files) {
  // A name that ends in a slash names a folder.
  error_ = EISDIR;
  if (std::filesystem::path(table_name).filename().empty()) return;
  const std::string folder = FolderOf(table_name);
  path_ = (std::filesystem::path(folder) / kTempTablePrefix).string() +
          std::string(kTempTableLetters, 'X');
  error_ = ENAMETOOLONG;
  if (path_.size() >= sizeof pending_temp_path) return;
  // Opened first, so that a folder whose names cannot be synced is refused
  // before anything is written.
  folder_ = files_.Open(folder, O_RDONLY | O_DIRECTORY, 0, error_);
  if (!folder_.is_open()) return;
  RemoveDebris(files_, folder);
  file_ = files_.OpenUnnamed(folder, error_);
  if (!file_.is_open()) {
    if (error_ != EOPNOTSUPP && error_ != EISDIR) return;
    const CleanupSignalsHeld held(kCleanupSignals);
    file_ = files_.CreateTemporary(path_, error_);
    if (!file_.is_open()) return;
    Named();
  }
  // Held until the file is gone or has the table's name, so that no other
  // run takes it for debris. A lock that the file system refuses only leaves
  // the file to the fate of a killed run's: none.
  files_.Lock(file_, LockMode::kExclusive);
  int ignored = 0;
  held_ = files_.Duplicate(file_.fd(), ignored);
  // Both ways make the file private; the table is as readable as any new file.
  error_ = files_.ChangeMode(file_, mode);
  if (error_ != 0) Remove();
}

TempTable::~TempTable() { Remove(); }

int TempTable::PutInPlace(bool replace) {
  if (const int error = files_.Sync(file_); error != 0) return error;
  if (!replace) return TakeFreeName();
  if (!named()) {
    if (const int error = LinkUnderTempName(); error != 0) return error;
  }
  if (const int error = files_.Close(file_); error != 0) return error;
  {
    const CleanupSignalsHeld held(kCleanupSignals);
    if (const int error = files_.Rename(path_, table_name_); error != 0) return error;
    Forget();
  }
  return files_.Sync(folder_);
}

int TempTable::TakeFreeName() {
  if (const int error = files_.Link(file_, table_name_); error != 0) return error;
  // A temporary name that stays is a second name of the table, which a later run removes.
  DropTempName();
  if (const int error = files_.Close(file_); error != 0) return error;
  return files_.Sync(folder_);
}

int TempTable::LinkUnderTempName() {
  const std::string pattern = path_;
  const CleanupSignalsHeld held(kCleanupSignals);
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

bool TempTable::named() const { return pending_temp_path[0] != '\0'; }

void TempTable::Named() {
  std::memcpy(pending_temp_path, path_.c_str(), path_.size() + 1);
  struct sigaction cleanup = {};
  cleanup.sa_handler = RemoveTempAndReraise;
  sigemptyset(&cleanup.sa_mask);
  for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
    sigaction(kCleanupSignals[i], nullptr, &previous_[i]);
    // A signal the run was started with ignored (nohup) stays ignored.
    if (previous_[i].sa_handler != SIG_IGN) sigaction(kCleanupSignals[i], &cleanup, nullptr);
  }
}

void TempTable::DropTempName() {
  const CleanupSignalsHeld held(kCleanupSignals);
  if (named()) files_.Remove(path_);
  Forget();
}

void TempTable::Remove() {
  files_.Close(file_);
  DropTempName();
  files_.Close(held_);
}

void TempTable::Forget() {
  if (!named()) return;
  pending_temp_path[0] = '\0';
  for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
    sigaction(kCleanupSignals[i], &previous_[i], nullptr);
  }
}

}  // namespace pvx
