#include "common/posix_file.h"

#include <unistd.h>

#include <cerrno>

#include "common/retried_io.h"

namespace pvx {

PosixFile& PosixFile::operator=(PosixFile&& other) noexcept {
  // Without this test a self-move would close the file it is meant to keep.
  if (this != &other) {
    Close();
    fd_ = other.release();
  }
  return *this;
}

PosixFile::~PosixFile() { Close(); }

int PosixFile::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

ReadResult PosixFile::Read(std::span<std::uint8_t> buffer) { return ReadSome(fd_, buffer); }

int PosixFile::Write(std::span<const std::uint8_t> bytes) { return WriteAll(fd_, bytes); }

int PosixFile::Close() {
  if (fd_ < 0) return 0;
  // release() sets fd_ to -1 before the close, so even after a failure the number, which the
  // system may have reused, is not closed again.
  const int result = ::close(release());
  // After EINTR the descriptor is already released on Linux; the data may still be lost.
  return result == 0 ? 0 : errno;
}

}  // namespace pvx
