// A FileSystem for tests that makes the calls for real and records each one,
// so that a test sees which files were synced and in what order the names
// changed; any one call can be made to fail instead, doing nothing.
#ifndef PVX_COMMON_RECORDING_FILES_H_
#define PVX_COMMON_RECORDING_FILES_H_

#include <sys/stat.h>

#include <algorithm>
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

  // Makes the `call`-th call of `kind` (counted from 1) fail with `error`.
  void FailOnCall(Kind kind, int call, int error) { failures_[kind] = {call, error}; }
  const std::vector<Call>& calls() const { return calls_; }

  PosixFile OpenUnnamed(const std::string& folder, int& error) override {
    error = Record({Kind::kOpenUnnamed, folder});
    return error != 0 ? PosixFile() : FileSystem::OpenUnnamed(folder, error);
  }
  int Link(const PosixFile& file, const std::string& path) override {
    const int error = Record({Kind::kLink, path, InodeOf(file)});
    return error != 0 ? error : FileSystem::Link(file, path);
  }
  int Rename(const std::string& from, const std::string& to) override {
    const int error = Record({Kind::kRename, to});
    return error != 0 ? error : FileSystem::Rename(from, to);
  }
  int Sync(const PosixFile& file) override {
    const int error = Record({Kind::kSync, "", InodeOf(file)});
    return error != 0 ? error : FileSystem::Sync(file);
  }
  int SyncData(const PosixFile& file) override {
    const int error = Record({Kind::kSyncData, "", InodeOf(file)});
    return error != 0 ? error : FileSystem::SyncData(file);
  }

 private:
  struct Failure {
    int call;
    int error;
  };

  // Records `call`; returns the error it is to fail with, or 0.
  int Record(const Call& call) {
    calls_.push_back(call);
    const auto failure = failures_.find(call.kind);
    if (failure == failures_.end()) return 0;
    const auto made = std::count_if(calls_.begin(), calls_.end(),
                                    [&call](const Call& c) { return c.kind == call.kind; });
    return made == failure->second.call ? failure->second.error : 0;
  }
  static ino_t InodeOf(const PosixFile& file) {
    struct stat st;
    return ::fstat(file.fd(), &st) == 0 ? st.st_ino : 0;
  }

  std::map<Kind, Failure> failures_;
  std::vector<Call> calls_;
};

}  // namespace pvx

#endif  // PVX_COMMON_RECORDING_FILES_H_
