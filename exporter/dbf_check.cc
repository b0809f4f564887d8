#include "exporter/dbf_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "common/little_endian.h"

namespace pvx {
namespace {

constexpr std::size_t kDescriptorSize = 32;
constexpr std::uint8_t kVersionNoMemo = 0x03;
constexpr std::uint8_t kVersionWithMemo = 0x83;
constexpr std::uint8_t kTerminator = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;
// The table descriptor, one field descriptor and the terminator.
constexpr std::uint32_t kSmallestHeader = 2 * kDescriptorSize + 1;
// The deletion flag and one byte of one field.
constexpr std::uint32_t kSmallestRecord = 2;

std::uint32_t Decode16(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8;
}

// Reads exactly `size` bytes at `offset`; false on a failure or a short read.
bool ReadAt(int fd, std::uint8_t* out, std::size_t size, std::uint64_t offset) {
  ssize_t n;
  do {
    n = ::pread(fd, out, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(size);
}

}  // namespace

bool IsDbaseTable(int fd) {
  struct stat st;
  std::uint8_t descriptor[kDescriptorSize];
  if (::fstat(fd, &st) != 0 || !ReadAt(fd, descriptor, sizeof descriptor, 0)) return false;
  if (descriptor[0] != kVersionNoMemo && descriptor[0] != kVersionWithMemo) return false;
  const std::uint64_t count = DecodeFixed32(descriptor + 4);
  const std::uint32_t header_size = Decode16(descriptor + 8);
  const std::uint32_t record_size = Decode16(descriptor + 10);
  if (header_size < kSmallestHeader || record_size < kSmallestRecord) return false;

  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t expected = header_size + count * record_size;
  std::uint8_t last;
  if (size != expected &&
      !(size == expected + 1 && ReadAt(fd, &last, 1, expected) && last == kEndOfFile)) {
    return false;
  }
  // The terminator follows the last whole field descriptor; some programs
  // leave one more byte after it inside the header.
  std::uint8_t terminator;
  const std::uint64_t terminator_at = kDescriptorSize * ((header_size - 1) / kDescriptorSize);
  return ReadAt(fd, &terminator, 1, terminator_at) && terminator == kTerminator;
}

}  // namespace pvx
