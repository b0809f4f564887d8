// Reading and writing a descriptor under one rule for signals: a call that a
// signal interrupts before it has moved a byte (EINTR) is made again, and no
// other failure is. Every function here is safe in a signal handler.
//
// Errors are errno values; 0 means success.
#ifndef PVX_COMMON_RETRIED_IO_H_
#define PVX_COMMON_RETRIED_IO_H_

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <span>

#include "common/input_output.h"

namespace pvx {

// Runs `call`, which fails by returning -1 with errno set, again for as long
// as a signal interrupts it; returns its last result.
template <typename Call>
auto RetryInterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// read(2) of up to buffer.size() bytes from `fd`.
ReadResult ReadSome(int fd, std::span<std::uint8_t> buffer);
// pread(2) of up to buffer.size() bytes from `fd` at `offset`; the file position stays.
ReadResult ReadSomeAt(int fd, std::span<std::uint8_t> buffer, off_t offset);
// Writes all of `bytes` to `fd`: the errno of the write that failed, EIO for
// one that wrote nothing, or 0.
int WriteAll(int fd, std::span<const std::uint8_t> bytes);

}  // namespace pvx

#endif  // PVX_COMMON_RETRIED_IO_H_
