// The small file layer both programs work through. The conversions read an
// InputFile and write an OutputFile, so they are tested on bytes in memory
// (memory_file.h) and run on real files through PosixFile.
//
// Errors are errno values; 0 means success.
#ifndef PVX_COMMON_FILE_H_
#define PVX_COMMON_FILE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

namespace pvx {

struct ReadResult {
  std::size_t count = 0;  // bytes read; 0 with error 0 is the end of the file
  int error = 0;
};

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to buffer.size() bytes; fewer is not the end of the file.
  virtual ReadResult Read(std::span<std::uint8_t> buffer) = 0;
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all of `bytes`, or returns the error that stopped it.
  virtual int Write(std::span<const std::uint8_t> bytes) = 0;
};

// How an advisory lock is held: by many readers at once, or by one writer.
enum class LockMode { kShared, kExclusive };

// A file descriptor that is closed once: by Close(), which reports the
// result, or by the destructor, which cannot.
class PosixFile : public InputFile, public OutputFile {
 public:
  PosixFile() = default;
  explicit PosixFile(int fd) : fd_(fd) {}
  PosixFile(PosixFile&& other) noexcept : fd_(other.release()) {}
  PosixFile& operator=(PosixFile&& other) noexcept;
  ~PosixFile() override;

  // Opens `path` with open(2) flags and mode; on failure the file is not open and `error` is set.
  static PosixFile Open(const std::string& path, int flags, int mode, int& error);

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int release();

  ReadResult Read(std::span<std::uint8_t> buffer) override;
  int Write(std::span<const std::uint8_t> bytes) override;
  // Waits for an advisory lock on the whole file, however far it grows: an
  // open file description lock (F_OFD_SETLKW), which every other such lock and
  // every POSIX record lock respects, held until the file is closed. A shared
  // lock needs the file open for reading, an exclusive one for writing.
  int Lock(LockMode mode);
  // Closes the descriptor; returns the error of close(2), 0 when it was not open.
  int Close();

 private:
  int fd_ = -1;
};

// A stream (a pipe, say) whose first bytes are read ahead, so that an empty
// one, or what its first bytes say, is told before anything else is done,
// and that then gives those bytes first and the rest of the stream after them.
class ReadAheadInput : public InputFile {
 public:
  explicit ReadAheadInput(InputFile& stream) : stream_(stream) {}

  // Reads the stream's first bytes, once, before any Read(): reads into what
  // is left of kReadAheadSize bytes until at least `at_least` of them (at most
  // kReadAheadSize) have come or the stream ends. Its result counts the bytes
  // read ahead: none and no error is an empty stream. After a failed read
  // none are held.
  ReadResult ReadAhead(std::size_t at_least = 1);
  // The bytes read ahead that no Read() has given yet.
  std::span<const std::uint8_t> ahead() const { return {ahead_.get() + begin_, end_ - begin_}; }
  // Passes over the first `count` of them, or all when there are fewer.
  void Skip(std::size_t count) { begin_ += std::min(count, end_ - begin_); }
  ReadResult Read(std::span<std::uint8_t> buffer) override;

  static constexpr std::size_t kReadAheadSize = 4096;

 private:
  InputFile& stream_;
  std::unique_ptr<std::uint8_t[]> ahead_ = std::make_unique<std::uint8_t[]>(kReadAheadSize);
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// The folder that holds `path`, as a path: "." for a bare name.
std::string FolderOf(const std::string& path);

// The calls that create, name and make durable the files the programs write.
// Each program makes them through one of these, so that tests can record
// their order and make any of them fail; SystemFiles() makes them for real.
// Errors are errno values; 0 means success.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // A new file without a name in `folder` (O_TMPFILE), open for writing and
  // private to the user; the system removes it when it is closed unnamed.
  // EOPNOTSUPP when the folder's file system has no such files, EISDIR when
  // the kernel has none.
  virtual PosixFile OpenUnnamed(const std::string& folder, int& error);
  // Gives the unnamed `file` the name `path`; EEXIST when the name is taken.
  virtual int Link(const PosixFile& file, const std::string& path);
  // rename(2): `to` is replaced in one step.
  virtual int Rename(const std::string& from, const std::string& to);
  // fsync(2): the file's bytes, size and times, or a folder's names, are on the disk.
  virtual int Sync(const PosixFile& file);
  // fdatasync(2): the file's bytes and size are on the disk.
  virtual int SyncData(const PosixFile& file);
};

FileSystem& SystemFiles();

// Passes writes on to `file`, which is at `position`, and has the system start
// writing every kWritebackChunk of them to the disk at once (sync_file_range),
// so that the sync at the end of a run finds little left to wait for. It makes
// nothing durable itself, and its requests' failures are left to that sync.
class EarlyWriteback : public OutputFile {
 public:
  static constexpr std::int64_t kWritebackChunk = 8 * 1024 * 1024;

  EarlyWriteback(PosixFile& file, std::int64_t position)
      : file_(file), started_(position), written_(position) {}
  int Write(std::span<const std::uint8_t> bytes) override;

 private:
  PosixFile& file_;
  std::int64_t started_;  // where the bytes not yet handed to writeback begin
  std::int64_t written_;  // where the bytes written end
};

// Memory for reads and writes, starting on a page and left uninitialised: the
// kernel copies a file into memory that does not start on a 64-byte boundary
// several times slower than into memory that does.
struct IoBufferDelete {
  void operator()(std::uint8_t* bytes) const;
};
using IoBuffer = std::unique_ptr<std::uint8_t[], IoBufferDelete>;
IoBuffer NewIoBuffer(std::size_t size);

// Gathers small writes into one fixed buffer, allocated once, and passes them
// on in blocks of the whole capacity: every write but the last one of a run
// is exactly `capacity` bytes, so with a capacity of whole records a file
// written from a record boundary holds only whole records between two
// writes. A piece may be split across two blocks.
// The first error is kept and returned by every later call.
class BufferedWriter {
 public:
  BufferedWriter(OutputFile& out, std::size_t capacity);

  int Append(std::span<const std::uint8_t> bytes) {
    // The common case, a piece that fits, costs one copy and no call.
    if (error_ == 0 && bytes.size() <= capacity_ - used_ && !bytes.empty()) {
      std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
      return 0;
    }
    return AppendInBlocks(bytes);
  }

  // The free part of the buffer, to be filled in place and then handed over
  // with Commit(); nothing is written here. Empty when the buffer is full or
  // after an error.
  std::span<std::uint8_t> Space() {
    if (error_ != 0) return {};
    return std::span<std::uint8_t>(buffer_.get() + used_, capacity_ - used_);
  }
  // Takes the first `count` bytes of the last Space() as written; `count` is at most its size.
  void Commit(std::size_t count) { used_ += count; }

  int Flush();
  int error() const { return error_; }

 private:
  int AppendInBlocks(std::span<const std::uint8_t> bytes);

  OutputFile& out_;
  IoBuffer buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  int error_ = 0;
};

// Reads a file through one fixed buffer, allocated once; each read asks for
// the whole capacity.
class BufferedReader {
 public:
  BufferedReader(InputFile& in, std::size_t capacity);
  // The bytes buffered and not yet consumed, refilled from the file when none
  // are left. Empty at the end of the file or after an error (see error()).
  std::span<const std::uint8_t> Peek() {
    if (begin_ == end_ && error_ == 0) Refill();
    return std::span<const std::uint8_t>(buffer_.get() + begin_, end_ - begin_);
  }
  // Drops `count` bytes of those Peek() gave, or all of them when there are fewer.
  void Consume(std::size_t count) { begin_ += std::min(count, end_ - begin_); }
  // Fills all of `out` unless the file ends or fails first; returns the bytes filled.
  std::size_t ReadExact(std::span<std::uint8_t> out);
  int error() const { return error_; }

 private:
  void Refill();

  InputFile& in_;
  IoBuffer buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  int error_ = 0;
};

}  // namespace pvx

#endif  // PVX_COMMON_FILE_H_
