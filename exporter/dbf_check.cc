#include "exporter/dbf_check.h"

#include <sys/stat.h>

#include <cstdint>
#include <span>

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

// Reads exactly `out.size()` bytes at `offset`; false on a failure or a short read.
bool ReadAt(FileSystem& files, const PosixFile& file, std::span<std::uint8_t> out,
            std::uint64_t offset) {
  return files.ReadAt(file, out, static_cast<off_t>(offset)).count == out.size();
}

}  // namespace

bool IsDbaseTable(FileSystem& files, const PosixFile& file) {
  struct stat st;
  std::uint8_t descriptor[kDescriptorSize];
  if (files.StatFile(file, st) != 0 || !ReadAt(files, file, descriptor, 0)) return false;
  if (descriptor[0] != kVersionNoMemo && descriptor[0] != kVersionWithMemo) return false;
  const std::uint64_t count = DecodeFixed32(descriptor + 4);
  const std::uint32_t header_size = Decode16(descriptor + 8);
  const std::uint32_t record_size = Decode16(descriptor + 10);
  if (header_size < kSmallestHeader || record_size < kSmallestRecord) return false;

  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t expected = header_size + count * record_size;
  std::uint8_t last[1];
  if (size != expected &&
      !(size == expected + 1 && ReadAt(files, file, last, expected) && last[0] == kEndOfFile)) {
    return false;
  }
  // The terminator follows the last whole field descriptor; some programs
  // leave one more byte after it inside the header.
  std::uint8_t terminator[1];
  const std::uint64_t terminator_at = kDescriptorSize * ((header_size - 1) / kDescriptorSize);
  return ReadAt(files, file, terminator, terminator_at) && terminator[0] == kTerminator;
}

}  // namespace pvx
