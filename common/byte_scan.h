// Looking at eight bytes of a line at once. A word holds the eight bytes in
// their order in memory; each test gives a mask with the top bit (0x80) set in
// exactly the bytes that pass it and no other bit set, and FirstMarkedByte()
// turns a mask into the place of the first of them.
#ifndef PVX_COMMON_BYTE_SCAN_H_
#define PVX_COMMON_BYTE_SCAN_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pvx {

inline constexpr std::size_t kWordBytes = sizeof(std::uint64_t);

// The eight bytes from `bytes` on.
inline std::uint64_t LoadWord(const void* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, kWordBytes);
  return word;
}

namespace byte_scan_internal {
inline constexpr std::uint64_t kEachByte = 0x0101010101010101u;
inline constexpr std::uint64_t kTopBits = 0x8080808080808080u;
inline constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Fu;
}  // namespace byte_scan_internal

// The bytes of `word` below `limit` (at most 0x80). Adding 0x80 - limit to the
// low seven bits of a byte sets its top bit exactly when the byte is at least
// `limit`; the sum never carries into the next byte.
constexpr std::uint64_t BytesBelow(std::uint64_t word, std::uint8_t limit) {
  using namespace byte_scan_internal;
  const std::uint64_t at_least = ((word & kLowBits) + kEachByte * (0x80u - limit)) | word;
  return ~at_least & kTopBits;
}

// The bytes of `word` equal to `byte`: those that are zero after the XOR.
constexpr std::uint64_t BytesEqual(std::uint64_t word, std::uint8_t byte) {
  return BytesBelow(word ^ (byte_scan_internal::kEachByte * byte), 1);
}

// The place (0 to 7, in memory order) of the first byte marked in `mask`, which is not 0.
constexpr std::size_t FirstMarkedByte(std::uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(mask)) / 8;
  }
}

}  // namespace pvx

#endif  // PVX_COMMON_BYTE_SCAN_H_
