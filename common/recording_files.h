// A FileSystem for tests that makes the calls for real and records each one,
// so that a test sees which files were synced and in what order the names
// changed; any kind of call can be made to fail instead, doing nothing.
#ifndef PVX_COMMON_RECORDING_FILES_H_
#define PVX_COMMON_RECORDING_FILES_H_

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "common/file.h"

namespace pvx {

class RecordingFiles : public FileSystem {
 public:
  enum class Kind { kOpenUnnamed, kLink, kRename, kSync, kSyncData };

  struct Call {
    Kind kind;
    std::string path;  // the folder, the new name, or the name renamed onto; empty for syncs
    ino_t inode = 0;   // the file synced or linked
    bool operator==(const Call&) const = default;
  };

  // Makes every call of `kind` fail with `error` from now on.
  void Fail(Kind kind, int error) { failures_[kind] = error; }
  const std::vector<Call>& calls() const { return calls_; }

  PosixFile OpenUnnamed(const std::string& folder, int& error) override {
    calls_.push_back({Kind::kOpenUnnamed, folder});
    if (Failing(Kind::kOpenUnnamed, error)) return PosixFile();
    return FileSystem::OpenUnnamed(folder, error);
  }
  int Link(const PosixFile& file, const std::string& path) override {
    calls_.push_back({Kind::kLink, path, InodeOf(file)});
    int error = 0;
    return Failing(Kind::kLink, error) ? error : FileSystem::Link(file, path);
  }
  int Rename(const std::string& from, const std::string& to) override {
    calls_.push_back({Kind::kRename, to});
    int error = 0;
    return Failing(Kind::kRename, error) ? error : FileSystem::Rename(from, to);
  }
  int Sync(const PosixFile& file) override {
    calls_.push_back({Kind::kSync, "", InodeOf(file)});
    int error = 0;
    return Failing(Kind::kSync, error) ? error : FileSystem::Sync(file);
  }
  int SyncData(const PosixFile& file) override {
    calls_.push_back({Kind::kSyncData, "", InodeOf(file)});
    int error = 0;
    return Failing(Kind::kSyncData, error) ? error : FileSystem::SyncData(file);
  }

 private:
  bool Failing(Kind kind, int& error) const {
    const auto failure = failures_.find(kind);
    if (failure == failures_.end()) return false;
    error = failure->second;
    return true;
  }
  static ino_t InodeOf(const PosixFile& file) {
    struct stat st;
    return ::fstat(file.fd(), &st) == 0 ? st.st_ino : 0;
  }

  std::map<Kind, int> failures_;
  std::vector<Call> calls_;
};

}  // namespace pvx

#endif  // PVX_COMMON_RECORDING_FILES_H_
