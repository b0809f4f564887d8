// Explicit little-endian encoding, independent of the host's byte order.
#ifndef PVX_COMMON_LITTLE_ENDIAN_H_
#define PVX_COMMON_LITTLE_ENDIAN_H_

#include <cstdint>

namespace pvx {

// Puts the low byte first: 0x1234 becomes 34 12. `out` must have room for 2 bytes.
constexpr void EncodeFixed16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

// The cast keeps the low 8 bits of each shift, so 0x12345678 becomes 78 56 34 12.
constexpr void EncodeFixed32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
  out[2] = static_cast<std::uint8_t>(value >> 16);
  out[3] = static_cast<std::uint8_t>(value >> 24);
}

constexpr std::uint16_t DecodeFixed16(const std::uint8_t* in) {
  return static_cast<std::uint16_t>(in[0] | in[1] << 8);
}

constexpr std::uint32_t DecodeFixed32(const std::uint8_t* in) {
  // Bytes are widened to unsigned before the shift; as an int, a byte of 0x80 or more moved by 24
  // would reach the sign bit.
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

}  // namespace pvx

#endif  // PVX_COMMON_LITTLE_ENDIAN_H_
