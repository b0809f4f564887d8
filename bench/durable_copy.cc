// durable_copy: the benchmark's floor, a run that converts nothing. It reads
// IN to its end and writes BYTES bytes to OUT, made anew, as cheaply as a
// program that must leave them on the disk can: 256 KiB a call, every 8 MiB
// handed to writeback at once (sync_file_range), and one fdatasync at the end.
//
//   durable_copy IN OUT BYTES
//
// The bytes written are those last read, so the output is not a copy once it
// outgrows the input. Exit status 0 on success, 1 on a usage error or a
// failed read, write or sync.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kBlock = 256 * 1024;
constexpr std::int64_t kWritebackChunk = 8 * 1024 * 1024;

int Fail(const char* what, const char* path) {
  std::fprintf(stderr, "durable_copy: cannot %s %s: %s\n", what, path, std::strerror(errno));
  return 1;
}

// read(2) again for as long as a signal interrupts it.
ssize_t ReadSome(int fd, std::uint8_t* bytes, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, bytes, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// On a page, as the programs' own buffers are: the kernel copies fastest into and out of it.
alignas(4096) std::uint8_t block[kBlock];

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const long long bytes = argc == 4 ? std::strtoll(argv[3], &end, 10) : -1;
  if (argc != 4 || end == argv[3] || *end != '\0' || bytes < 0) {
    std::fprintf(stderr, "usage: durable_copy IN OUT BYTES\n");
    return 1;
  }
  const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail("open", argv[1]);
  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return Fail("create", argv[2]);
  // A block read for every block written, while the input lasts; then the rest of it.
  bool input_left = true;
  std::int64_t written = 0;
  std::int64_t started = 0;  // where the bytes not yet handed to writeback begin
  while (written < bytes) {
    if (input_left) {
      const ssize_t n = ReadSome(in, block, kBlock);
      if (n < 0) return Fail("read", argv[1]);
      input_left = n > 0;
    }
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::int64_t>(kBlock, bytes - written));
    if (!WriteAll(out, block, size)) return Fail("write", argv[2]);
    written += static_cast<std::int64_t>(size);
    if (written - started >= kWritebackChunk) {
      ::sync_file_range(out, started, written - started, SYNC_FILE_RANGE_WRITE);
      started = written;
    }
  }
  for (ssize_t n = 1; input_left && n > 0;) {
    n = ReadSome(in, block, kBlock);
    if (n < 0) return Fail("read", argv[1]);
  }
  if (::fdatasync(out) != 0) return Fail("sync", argv[2]);
  if (::close(out) != 0) return Fail("close", argv[2]);
  ::close(in);
  return 0;
}
