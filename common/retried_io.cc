/*
 * Read, pread and write all go through RetryInterrupted; a read's raw result becomes a count with
 * error 0, or count 0 with its errno.
 */
#include "common/retried_io.h"

#include <unistd.h>

namespace pvx {
namespace {

ReadResult ReadOutcome(ssize_t n) {
  if (n < 0) return {0, errno};
  return {static_cast<std::size_t>(n), 0};
}

}  // namespace

ReadResult ReadSome(int fd, std::span<std::uint8_t> buffer) {
  return ReadOutcome(RetryInterrupted([&] { return ::read(fd, buffer.data(), buffer.size()); }));
}

ReadResult ReadSomeAt(int fd, std::span<std::uint8_t> buffer, off_t offset) {
  return ReadOutcome(
      RetryInterrupted([&] { return ::pread(fd, buffer.data(), buffer.size(), offset); }));
}

int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = RetryInterrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n < 0) return errno;
    // Without this, a write that takes nothing would leave `bytes` unchanged and the loop would
    // not end.
    if (n == 0) return EIO;
    // After a short write, say 4 of 10 bytes, the next one starts at the fifth.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace pvx
