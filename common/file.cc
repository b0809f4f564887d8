#include "common/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace pvx {
namespace {

constexpr std::align_val_t kIoBufferAlignment{4096};

// Runs `sync` on `fd` again for as long as a signal interrupts it.
int SyncWith(int (*sync)(int), int fd) {
  while (sync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

PosixFile& PosixFile::operator=(PosixFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.release();
  }
  return *this;
}

PosixFile::~PosixFile() { Close(); }

PosixFile PosixFile::Open(const std::string& path, int flags, int mode, int& error) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  error = fd < 0 ? errno : 0;
  return PosixFile(fd);
}

int PosixFile::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

ReadResult PosixFile::Read(std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return {static_cast<std::size_t>(n), 0};
    if (errno != EINTR) return {0, errno};
  }
}

int PosixFile::Write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

int PosixFile::Lock(LockMode mode) {
  struct flock whole = {};
  whole.l_type = mode == LockMode::kShared ? F_RDLCK : F_WRLCK;
  whole.l_whence = SEEK_SET;  // from byte 0, with length 0: to any end the file will have
  while (::fcntl(fd_, F_OFD_SETLKW, &whole) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int PosixFile::Close() {
  if (fd_ < 0) return 0;
  const int result = ::close(release());
  // After EINTR the descriptor is already released on Linux; the data may still be lost.
  return result == 0 ? 0 : errno;
}

ReadResult ReadAheadInput::ReadAhead(std::size_t at_least) {
  at_least = std::min(at_least, kReadAheadSize);
  do {
    const ReadResult result =
        stream_.Read(std::span<std::uint8_t>(ahead_.get() + end_, kReadAheadSize - end_));
    if (result.error != 0) {
      end_ = 0;
      return result;
    }
    if (result.count == 0) break;
    end_ += result.count;
  } while (end_ < at_least);
  return {end_, 0};
}

ReadResult ReadAheadInput::Read(std::span<std::uint8_t> buffer) {
  if (begin_ == end_) return stream_.Read(buffer);
  const std::size_t n = std::min(buffer.size(), end_ - begin_);
  std::memcpy(buffer.data(), ahead_.get() + begin_, n);
  begin_ += n;
  return {n, 0};
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

PosixFile FileSystem::OpenUnnamed(const std::string& folder, int& error) {
  return PosixFile::Open(folder, O_TMPFILE | O_WRONLY, 0600, error);
}

int FileSystem::Link(const PosixFile& file, const std::string& path) {
  // Through /proc any user may link a file it has open; AT_EMPTY_PATH, for a
  // system without /proc, may need a privilege.
  const std::string self = "/proc/self/fd/" + std::to_string(file.fd());
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  return ::linkat(file.fd(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

int FileSystem::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int FileSystem::Sync(const PosixFile& file) { return SyncWith(::fsync, file.fd()); }

int FileSystem::SyncData(const PosixFile& file) { return SyncWith(::fdatasync, file.fd()); }

FileSystem& SystemFiles() {
  static FileSystem files;
  return files;
}

int EarlyWriteback::Write(std::span<const std::uint8_t> bytes) {
  if (const int error = file_.Write(bytes); error != 0) return error;
  written_ += static_cast<std::int64_t>(bytes.size());
  if (written_ - started_ >= kWritebackChunk) {
    ::sync_file_range(file_.fd(), started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
    started_ = written_;
  }
  return 0;
}

void IoBufferDelete::operator()(std::uint8_t* bytes) const {
  ::operator delete[](bytes, kIoBufferAlignment);
}

IoBuffer NewIoBuffer(std::size_t size) {
  return IoBuffer(static_cast<std::uint8_t*>(::operator new[](size, kIoBufferAlignment)));
}

BufferedWriter::BufferedWriter(OutputFile& out, std::size_t capacity)
    : out_(out), buffer_(NewIoBuffer(capacity)), capacity_(capacity) {}

int BufferedWriter::AppendInBlocks(std::span<const std::uint8_t> bytes) {
  // An empty span may carry no pointer at all, which memcpy must not be given.
  while (error_ == 0 && !bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), capacity_ - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), n);
    used_ += n;
    bytes = bytes.subspan(n);
    if (used_ == capacity_) Flush();
  }
  return error_;
}

int BufferedWriter::Flush() {
  if (error_ == 0 && used_ > 0) {
    error_ = out_.Write(std::span<const std::uint8_t>(buffer_.get(), used_));
    used_ = 0;
  }
  return error_;
}

BufferedReader::BufferedReader(InputFile& in, std::size_t capacity)
    : in_(in), buffer_(NewIoBuffer(capacity)), capacity_(capacity) {}

void BufferedReader::Refill() {
  const ReadResult result = in_.Read(std::span<std::uint8_t>(buffer_.get(), capacity_));
  error_ = result.error;
  begin_ = 0;
  end_ = result.error == 0 ? result.count : 0;
}

std::size_t BufferedReader::ReadExact(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const std::span<const std::uint8_t> available = Peek();
    if (available.empty()) break;
    const std::size_t n = std::min(available.size(), out.size() - filled);
    std::memcpy(out.data() + filled, available.data(), n);
    Consume(n);
    filled += n;
  }
  return filled;
}

}  // namespace pvx
