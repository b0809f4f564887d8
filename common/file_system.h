// The seam between the programs and the system's files. Every call the two
// programs' runs make on a file goes through a FileSystem, so that tests can
// record the calls and their order and make any one of them fail
// (recording_files.h); SystemFiles() makes them for real.
//
// Errors are errno values; 0 means success. A call that a signal interrupts
// is made again.
#ifndef PVX_COMMON_FILE_SYSTEM_H_
#define PVX_COMMON_FILE_SYSTEM_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/input_output.h"
#include "common/posix_file.h"

namespace pvx {

// The folder that holds `path`, as a path: "." for a bare name.
std::string FolderOf(const std::string& path);

// Whether two stats are of the same file, by whatever names it was reached.
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// How an advisory lock is held: by many readers at once, or by one writer.
enum class LockMode { kShared, kExclusive };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opening and naming files.

  // open(2) of `path` with `flags` (and O_CLOEXEC) and `mode`; on failure
  // the file is not open and `error` is set.
  virtual PosixFile Open(const std::string& path, int flags, int mode, int& error);
  // A descriptor of its own for the open descriptor `fd`, so that closing
  // it leaves `fd` alone.
  virtual PosixFile Duplicate(int fd, int& error);
  // A new file without a name in `folder` (O_TMPFILE), open for reading and
  // writing, private to the user; the system removes it when it is closed unnamed.
  // EOPNOTSUPP when the folder's file system has no such files, EISDIR when
  // the kernel has none.
  virtual PosixFile OpenUnnamed(const std::string& folder, int& error);
  // A new file under a free name made of `path`, whose last six characters
  // "XXXXXX" it replaces (mkostemp), open for reading and writing and
  // private to the user.
  virtual PosixFile CreateTemporary(std::string& path, int& error);
  // Gives the unnamed `file` the name `path`; EEXIST when the name is taken.
  virtual int Link(const PosixFile& file, const std::string& path);
  // rename(2): `to` is replaced in one step.
  virtual int Rename(const std::string& from, const std::string& to);
  // unlink(2).
  virtual int Remove(const std::string& path);
  // The names in `folder` (readdir(3)), "." and ".." among them.
  virtual int ListFolder(const std::string& folder, std::vector<std::string>& names);
  // realpath(3): the absolute name of the file `path` leads to, with every
  // link followed.
  virtual int RealPath(const std::string& path, std::string& real);

  // What a name leads to (stat(2), links followed), what the name itself is
  // (lstat(2)), and what an open file is (fstat(2)).
  virtual int StatName(const std::string& path, struct stat& status);
  virtual int StatLink(const std::string& path, struct stat& status);
  virtual int StatFile(const PosixFile& file, struct stat& status);
  // The text of the symbolic link `path` (readlink(2)); ENAMETOOLONG when it
  // is longer than a path may be.
  virtual int ReadLink(const std::string& path, std::string& text);
  // Whether this user may write to `path` (faccessat(2) with W_OK, by the
  // effective user): 0, or the errno that says why not.
  virtual int CheckWritable(const std::string& path);

  // Working on an open file.

  virtual ReadResult Read(PosixFile& file, std::span<std::uint8_t> buffer);
  // pread(2): reads up to buffer.size() bytes at `offset`; the file position stays.
  virtual ReadResult ReadAt(const PosixFile& file, std::span<std::uint8_t> buffer, off_t offset);
  virtual int Write(PosixFile& file, std::span<const std::uint8_t> bytes);
  // Waits for an advisory lock on the whole file, however far it grows: an
  // open file description lock (F_OFD_SETLKW), which every other such lock and
  // every POSIX record lock respects, held until the file is closed. A shared
  // lock needs the file open for reading, an exclusive one for writing.
  virtual int Lock(const PosixFile& file, LockMode mode);
  // The same lock, taken only when it can be had at once: EAGAIN when
  // another open file description holds a lock that is in the way.
  virtual int TryLock(const PosixFile& file, LockMode mode);
  // Moves the file position to `position`, counted from the start.
  virtual int Seek(const PosixFile& file, off_t position);
  // ftruncate(2): the file is cut, or grown, to `length`.
  virtual int Truncate(const PosixFile& file, off_t length);
  // fchmod(2).
  virtual int ChangeMode(const PosixFile& file, mode_t mode);
  // fchown(2); -1 keeps the owner or the group as it is.
  virtual int ChangeOwner(const PosixFile& file, uid_t owner, gid_t group);
  // Has the system start writing the `length` bytes from `offset` to the
  // disk, and does not wait for it (sync_file_range); a failure shows at
  // the sync that makes them durable.
  virtual void StartWriteback(const PosixFile& file, std::int64_t offset, std::int64_t length);
  // fsync(2): the file's bytes, size and times, or a folder's names, are on the disk.
  virtual int Sync(const PosixFile& file);
  // fdatasync(2): the file's bytes and size are on the disk.
  virtual int SyncData(const PosixFile& file);
  // Closes `file`; the error of close(2), 0 when it was not open.
  virtual int Close(PosixFile& file);
};

FileSystem& SystemFiles();

// `file` read and written through `files`: how the programs hand their files
// to the conversions, which take any InputFile or OutputFile.
class RoutedFile : public InputFile, public OutputFile {
 public:
  RoutedFile(FileSystem& files, PosixFile& file) : files_(files), file_(file) {}
  ReadResult Read(std::span<std::uint8_t> buffer) override { return files_.Read(file_, buffer); }
  int Write(std::span<const std::uint8_t> bytes) override { return files_.Write(file_, bytes); }

 private:
  FileSystem& files_;
  PosixFile& file_;
};

// `file` read through `files` from `offset` on at fixed positions (pread),
// so that the file's own position stays where it is.
class FileReadsAt : public InputFile {
 public:
  FileReadsAt(FileSystem& files, const PosixFile& file, off_t offset)
      : files_(files), file_(file), offset_(offset) {}
  ReadResult Read(std::span<std::uint8_t> buffer) override {
    const ReadResult read = files_.ReadAt(file_, buffer, offset_);
    offset_ += static_cast<off_t>(read.count);
    return read;
  }

 private:
  FileSystem& files_;
  const PosixFile& file_;
  off_t offset_;
};

// Reads `file` through `files` from `offset` on until `bytes` is full or the
// file ends, as ReadFull() does; the file position stays.
ReadResult ReadFullAt(FileSystem& files, const PosixFile& file, std::span<std::uint8_t> bytes,
                      off_t offset);

}  // namespace pvx

#endif  // PVX_COMMON_FILE_SYSTEM_H_
