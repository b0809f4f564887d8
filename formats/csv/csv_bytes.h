// Looking through a CSV table's bytes eight at a time for the few bytes that
// end a run of a cell's text.
#ifndef PVX_FORMATS_CSV_CSV_BYTES_H_
#define PVX_FORMATS_CSV_CSV_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/byte_scan.h"

namespace pvx {

// Sixteen bytes compared at once: the compiler's vectors, the machine's own
// where it has them.
using SixteenBytes = std::uint8_t __attribute__((vector_size(16)));

// The first byte of `bytes` from `at` on that is `a`, `b` or `c`; the size
// of `bytes` when there is none. Inline: it is called for every cell.
inline std::size_t FindFirstOf(std::span<const std::uint8_t> bytes, std::size_t at, std::uint8_t a,
                               std::uint8_t b, std::uint8_t c) {
  constexpr std::size_t kBlock = sizeof(SixteenBytes);
  for (; at + kBlock <= bytes.size(); at += kBlock) {
    SixteenBytes block;
    std::memcpy(&block, bytes.data() + at, kBlock);
    const auto found = (block == a) | (block == b) | (block == c);  // 0xFF where found
    std::uint64_t halves[2];
    std::memcpy(halves, &found, kBlock);
    if ((halves[0] | halves[1]) == 0) continue;
    return at + (halves[0] != 0 ? FirstMarkedByte(halves[0] & 0x8080808080808080u)
                                : kWordBytes + FirstMarkedByte(halves[1] & 0x8080808080808080u));
  }
  for (; at + kWordBytes <= bytes.size(); at += kWordBytes) {
    const std::uint64_t word = LoadWord(bytes.data() + at);
    const std::uint64_t found = BytesEqual(word, a) | BytesEqual(word, b) | BytesEqual(word, c);
    if (found != 0) return at + FirstMarkedByte(found);
  }
  while (at < bytes.size() && bytes[at] != a && bytes[at] != b && bytes[at] != c) ++at;
  return at;
}

}  // namespace pvx

#endif  // PVX_FORMATS_CSV_CSV_BYTES_H_
