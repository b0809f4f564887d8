/*
 * Owns one descriptor, with -1 for none, and moves bytes through it, repeating reads and writes
 * that a signal interrupts.
 */
#include "common/posix_file.h"

#include <unistd.h>

#include <cerrno>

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
    // A write that takes nothing would otherwise repeat forever.
    if (n == 0) return EIO;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

int PosixFile::Close() {
  if (fd_ < 0) return 0;
  // release() sets fd_ to -1 before the close, so even after a failure the number, which the
  // system may have reused, is not closed again.
  const int result = ::close(release());
  // After EINTR the descriptor is already released on Linux; the data may still be lost.
  return result == 0 ? 0 : errno;
}

}  // namespace pvx
