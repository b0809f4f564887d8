/*
 * Makes the system calls behind FileSystem and turns their outcome into a value, reading errno
 * straight after a failure, before another call can overwrite it. Calls that yield a descriptor
 * pass through Opened(), and both lock calls describe their range with WholeFile(). Opening,
 * waiting for a lock and syncing are repeated here when a signal interrupts them.
 */
#include "common/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/retried_io.h"

namespace pvx {
namespace {

// `call`, made again for as long as a signal interrupts it: its errno, or 0.
template <typename Call>
int Retried(Call call) {
  // Fits only calls that return 0 on success, as fsync and these fcntl locks do; a positive
  // success value would be reported as whatever errno last held.
  return RetryInterrupted(call) == 0 ? 0 : errno;
}

// A lock on the whole file: from byte 0, with length 0, to any end the file will have.
struct flock WholeFile(LockMode mode) {
  // Zeroing sets l_start and l_len to 0, and also l_pid, which the kernel requires to be 0 for
  // open file description locks.
  struct flock whole = {};
  whole.l_type = mode == LockMode::kShared ? F_RDLCK : F_WRLCK;
  whole.l_whence = SEEK_SET;
  return whole;
}

// The file of descriptor `fd`, or none with `error` set when `fd` is -1.
PosixFile Opened(int fd, int& error) {
  error = fd < 0 ? errno : 0;
  return PosixFile(fd);
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // The root keeps its slash, since "/a" would otherwise give an empty folder. "in/a.pvx" gives
  // "in".
  return slash == 0 ? "/" : path.substr(0, slash);
}

PosixFile FileSystem::Open(const std::string& path, int flags, int mode, int& error) {
  return Opened(RetryInterrupted([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); }),
                error);
}

PosixFile FileSystem::Duplicate(int fd, int& error) {
  // The duplicate shares its file position and its open file description locks with `fd`, so a
  // seek through one moves the other.
  return Opened(::fcntl(fd, F_DUPFD_CLOEXEC, 0), error);
}

PosixFile FileSystem::OpenUnnamed(const std::string& folder, int& error) {
  return Open(folder, O_TMPFILE | O_RDWR, 0600, error);
}

PosixFile FileSystem::CreateTemporary(std::string& path, int& error) {
  // mkostemp writes the chosen name over the X's in the caller's own string, so `path` afterwards
  // names the new file.
  return Opened(::mkostemp(path.data(), O_CLOEXEC), error);
}

int FileSystem::Link(const PosixFile& file, const std::string& path) {
  // Through /proc any user may link a file it has open; AT_EMPTY_PATH, for a
  // system without /proc, may need a privilege.
  const std::string self = "/proc/self/fd/" + std::to_string(file.fd());
  // The /proc entry is a symbolic link; without AT_SYMLINK_FOLLOW the call would try to link that
  // entry instead of the open file.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  // ENOENT may mean that /proc is absent or that the target's folder is; in the second case the
  // call below fails too and reports it.
  if (errno != ENOENT) return errno;
  return ::linkat(file.fd(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

int FileSystem::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int FileSystem::Remove(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int FileSystem::ListFolder(const std::string& folder, std::vector<std::string>& names) {
  DIR* const entries = ::opendir(folder.c_str());
  if (entries == nullptr) return errno;
  // readdir returns null both at the end and on failure, and leaves errno alone at the end, so
  // only a cleared errno tells them apart. Names are appended to what the list holds, and those
  // read before a failure stay.
  errno = 0;
  while (const dirent* entry = ::readdir(entries)) names.emplace_back(entry->d_name);
  // Saved now because closedir may set errno itself.
  const int error = errno;
  ::closedir(entries);
  return error;
}

int FileSystem::RealPath(const std::string& path, std::string& real) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return errno;
  real = resolved;
  return 0;
}

int FileSystem::StatName(const std::string& path, struct stat& status) {
  return ::stat(path.c_str(), &status) == 0 ? 0 : errno;
}

int FileSystem::StatLink(const std::string& path, struct stat& status) {
  return ::lstat(path.c_str(), &status) == 0 ? 0 : errno;
}

int FileSystem::StatFile(const PosixFile& file, struct stat& status) {
  return ::fstat(file.fd(), &status) == 0 ? 0 : errno;
}

int FileSystem::ReadLink(const std::string& path, std::string& text) {
  char bytes[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), bytes, sizeof bytes);
  if (n < 0) return errno;
  // readlink cuts a long text silently and adds no terminator, so a full buffer may hold only part
  // of it and is refused.
  if (static_cast<std::size_t>(n) == sizeof bytes) return ENAMETOOLONG;
  text.assign(bytes, static_cast<std::size_t>(n));
  return 0;
}

int FileSystem::CheckWritable(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

ReadResult FileSystem::Read(PosixFile& file, std::span<std::uint8_t> buffer) {
  return file.Read(buffer);
}

ReadResult FileSystem::ReadAt(const PosixFile& file, std::span<std::uint8_t> buffer, off_t offset) {
  return ReadSomeAt(file.fd(), buffer, offset);
}

int FileSystem::Write(PosixFile& file, std::span<const std::uint8_t> bytes) {
  return file.Write(bytes);
}

int FileSystem::Lock(const PosixFile& file, LockMode mode) {
  struct flock whole = WholeFile(mode);
  return Retried([&] { return ::fcntl(file.fd(), F_OFD_SETLKW, &whole); });
}

int FileSystem::TryLock(const PosixFile& file, LockMode mode) {
  // This request never waits for another holder, so it is made once, unlike the one in Lock().
  struct flock whole = WholeFile(mode);
  if (::fcntl(file.fd(), F_OFD_SETLK, &whole) == 0) return 0;
  // Linux says EAGAIN; POSIX allows EACCES as well.
  return errno == EACCES ? EAGAIN : errno;
}

int FileSystem::Seek(const PosixFile& file, off_t position) {
  // lseek returns the new position, not 0, so success is a result equal to the one asked for.
  return ::lseek(file.fd(), position, SEEK_SET) == position ? 0 : errno;
}

int FileSystem::Truncate(const PosixFile& file, off_t length) {
  return ::ftruncate(file.fd(), length) == 0 ? 0 : errno;
}

int FileSystem::ChangeMode(const PosixFile& file, mode_t mode) {
  return ::fchmod(file.fd(), mode) == 0 ? 0 : errno;
}

int FileSystem::ChangeOwner(const PosixFile& file, uid_t owner, gid_t group) {
  return ::fchown(file.fd(), owner, group) == 0 ? 0 : errno;
}

void FileSystem::StartWriteback(const PosixFile& file, std::int64_t offset, std::int64_t length) {
  ::sync_file_range(file.fd(), offset, length, SYNC_FILE_RANGE_WRITE);
}

int FileSystem::Sync(const PosixFile& file) {
  return Retried([&] { return ::fsync(file.fd()); });
}

int FileSystem::SyncData(const PosixFile& file) {
  return Retried([&] { return ::fdatasync(file.fd()); });
}

int FileSystem::Close(PosixFile& file) { return file.Close(); }

ReadResult ReadFullAt(FileSystem& files, const PosixFile& file, std::span<std::uint8_t> bytes,
                      off_t offset) {
  // Each read moves this object's own offset on by the bytes it got, so short reads join up: from
  // offset 436, a read that brings 100 bytes is followed by one at 536.
  FileReadsAt in(files, file, offset);
  return ReadFull(in, bytes);
}

FileSystem& SystemFiles() {
  // Built on the first call and shared by all callers; it has no data members, so they share no
  // state through it.
  static FileSystem files;
  return files;
}

}  // namespace pvx
