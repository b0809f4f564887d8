// A FileSystem for tests that makes the calls for real and records each one,
// so that a test sees which files were opened, synced and closed and in what
// order the names changed; any call can be made to fail instead.
#ifndef PVX_COMMON_RECORDING_FILES_H_
#define PVX_COMMON_RECORDING_FILES_H_

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "common/file_system.h"

namespace pvx {

class RecordingFiles : public FileSystem {
 public:
  enum class Kind {
    kOpen,
    kDuplicate,
    kOpenUnnamed,
    kCreateTemporary,
    kLink,
    kRename,
    kRemove,
    kListFolder,
    kRealPath,
    kStatName,
    kStatLink,
    kStatFile,
    kReadLink,
    kCheckWritable,
    kRead,
    kReadAt,
    kWrite,
    kLock,
    kTryLock,
    kSeek,
    kTruncate,
    kChangeMode,
    kChangeOwner,
    kStartWriteback,
    kSync,
    kSyncData,
    kClose,
  };

  struct Call {
    Kind kind;
    // The name the call is given (the new name for a link, the name renamed
    // onto), or else the name of the open file it works on.
    std::string path;
    ino_t inode = 0;  // the open file the call works on
    bool operator==(const Call&) const = default;
  };

  // The `call`-th call of `kind` (counted from 1) whose path ends in
  // `path_end` fails with `error` and does nothing; but a failing Write
  // writes its first `written` bytes first, as on a disk that fills up.
  struct Failure {
    Kind kind;
    int call = 1;
    int error = EIO;
    std::string path_end = {};
    std::size_t written = 0;
  };

  void Fail(const Failure& failure) { failures_.push_back({failure}); }
  void FailOnCall(Kind kind, int call, int error) {
    Fail({.kind = kind, .call = call, .error = error});
  }

  const std::vector<Call>& calls() const { return calls_; }
  // The kinds of the calls made that are among `kinds`, in order.
  std::vector<Kind> KindsAmong(std::initializer_list<Kind> kinds) const {
    std::vector<Kind> made;
    for (const Call& call : calls_) {
      if (std::find(kinds.begin(), kinds.end(), call.kind) != kinds.end())
        made.push_back(call.kind);
    }
    return made;
  }

  PosixFile Open(const std::string& path, int flags, int mode, int& error) override {
    if (const Failure* failure = Record({Kind::kOpen, path})) return Failed(*failure, error);
    return FileSystem::Open(path, flags, mode, error);
  }
  PosixFile Duplicate(int fd, int& error) override {
    if (const Failure* failure = Record({Kind::kDuplicate, PathOf(fd)})) {
      return Failed(*failure, error);
    }
    return FileSystem::Duplicate(fd, error);
  }
  PosixFile OpenUnnamed(const std::string& folder, int& error) override {
    if (const Failure* failure = Record({Kind::kOpenUnnamed, folder})) {
      return Failed(*failure, error);
    }
    return FileSystem::OpenUnnamed(folder, error);
  }
  PosixFile CreateTemporary(std::string& path, int& error) override {
    if (const Failure* failure = Record({Kind::kCreateTemporary, path})) {
      return Failed(*failure, error);
    }
    return FileSystem::CreateTemporary(path, error);
  }
  int Link(const PosixFile& file, const std::string& path) override {
    return ErrorOr(Record({Kind::kLink, path, InodeOf(file)}),
                   [&] { return FileSystem::Link(file, path); });
  }
  int Rename(const std::string& from, const std::string& to) override {
    return ErrorOr(Record({Kind::kRename, to}), [&] { return FileSystem::Rename(from, to); });
  }
  int Remove(const std::string& path) override {
    return ErrorOr(Record({Kind::kRemove, path}), [&] { return FileSystem::Remove(path); });
  }
  int ListFolder(const std::string& folder, std::vector<std::string>& names) override {
    return ErrorOr(Record({Kind::kListFolder, folder}),
                   [&] { return FileSystem::ListFolder(folder, names); });
  }
  int RealPath(const std::string& path, std::string& real) override {
    return ErrorOr(Record({Kind::kRealPath, path}),
                   [&] { return FileSystem::RealPath(path, real); });
  }
  int StatName(const std::string& path, struct stat& status) override {
    return ErrorOr(Record({Kind::kStatName, path}),
                   [&] { return FileSystem::StatName(path, status); });
  }
  int StatLink(const std::string& path, struct stat& status) override {
    return ErrorOr(Record({Kind::kStatLink, path}),
                   [&] { return FileSystem::StatLink(path, status); });
  }
  int ReadLink(const std::string& path, std::string& text) override {
    return ErrorOr(Record({Kind::kReadLink, path}),
                   [&] { return FileSystem::ReadLink(path, text); });
  }
  int CheckWritable(const std::string& path) override {
    return ErrorOr(Record({Kind::kCheckWritable, path}),
                   [&] { return FileSystem::CheckWritable(path); });
  }
  int StatFile(const PosixFile& file, struct stat& status) override {
    return ErrorOr(Record(Kind::kStatFile, file),
                   [&] { return FileSystem::StatFile(file, status); });
  }
  ReadResult Read(PosixFile& file, std::span<std::uint8_t> buffer) override {
    if (const Failure* failure = Record(Kind::kRead, file)) return {0, failure->error};
    return FileSystem::Read(file, buffer);
  }
  ReadResult ReadAt(const PosixFile& file, std::span<std::uint8_t> buffer, off_t offset) override {
    if (const Failure* failure = Record(Kind::kReadAt, file)) return {0, failure->error};
    return FileSystem::ReadAt(file, buffer, offset);
  }
  int Write(PosixFile& file, std::span<const std::uint8_t> bytes) override {
    if (const Failure* failure = Record(Kind::kWrite, file)) {
      FileSystem::Write(file, bytes.first(std::min(failure->written, bytes.size())));
      return failure->error;
    }
    return FileSystem::Write(file, bytes);
  }
  int Lock(const PosixFile& file, LockMode mode) override {
    return ErrorOr(Record(Kind::kLock, file), [&] { return FileSystem::Lock(file, mode); });
  }
  int TryLock(const PosixFile& file, LockMode mode) override {
    return ErrorOr(Record(Kind::kTryLock, file), [&] { return FileSystem::TryLock(file, mode); });
  }
  int Seek(const PosixFile& file, off_t position) override {
    return ErrorOr(Record(Kind::kSeek, file), [&] { return FileSystem::Seek(file, position); });
  }
  int Truncate(const PosixFile& file, off_t length) override {
    return ErrorOr(Record(Kind::kTruncate, file),
                   [&] { return FileSystem::Truncate(file, length); });
  }
  int ChangeMode(const PosixFile& file, mode_t mode) override {
    return ErrorOr(Record(Kind::kChangeMode, file),
                   [&] { return FileSystem::ChangeMode(file, mode); });
  }
  int ChangeOwner(const PosixFile& file, uid_t owner, gid_t group) override {
    return ErrorOr(Record(Kind::kChangeOwner, file),
                   [&] { return FileSystem::ChangeOwner(file, owner, group); });
  }
  void StartWriteback(const PosixFile& file, std::int64_t offset, std::int64_t length) override {
    if (Record(Kind::kStartWriteback, file) == nullptr) {
      FileSystem::StartWriteback(file, offset, length);
    }
  }
  int Sync(const PosixFile& file) override {
    return ErrorOr(Record(Kind::kSync, file), [&] { return FileSystem::Sync(file); });
  }
  int SyncData(const PosixFile& file) override {
    return ErrorOr(Record(Kind::kSyncData, file), [&] { return FileSystem::SyncData(file); });
  }
  int Close(PosixFile& file) override {
    return ErrorOr(Record(Kind::kClose, file), [&] { return FileSystem::Close(file); });
  }

 private:
  struct Planned {
    Failure failure;
    int seen = 0;  // the calls made that it counts
  };

  // Records `call`; returns the failure it is to have, or nullptr. The
  // import may read on a thread of its own.
  const Failure* Record(const Call& call) {
    const std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
    const Failure* failing = nullptr;
    for (Planned& planned : failures_) {
      const Failure& failure = planned.failure;
      if (failure.kind == call.kind && call.path.ends_with(failure.path_end) &&
          ++planned.seen == failure.call) {
        failing = &failure;
      }
    }
    return failing;
  }
  const Failure* Record(Kind kind, const PosixFile& file) {
    return Record({kind, PathOf(file.fd()), InodeOf(file)});
  }

  static PosixFile Failed(const Failure& failure, int& error) {
    error = failure.error;
    return PosixFile();
  }
  template <typename RealCall>
  static int ErrorOr(const Failure* failure, RealCall real_call) {
    return failure != nullptr ? failure->error : real_call();
  }

  // The name of the file open as `fd`, as the system gives it.
  static std::string PathOf(int fd) {
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
  }
  static ino_t InodeOf(const PosixFile& file) {
    struct stat st;
    return ::fstat(file.fd(), &st) == 0 ? st.st_ino : 0;
  }

  std::vector<Planned> failures_;
  std::mutex mutex_;
  std::vector<Call> calls_;
};

}  // namespace pvx

#endif  // PVX_COMMON_RECORDING_FILES_H_
