#include "importer/rules/label_text.h"

#include <array>

#include "common/byte_scan.h"

namespace pvx {
namespace {

// IsLineSpecial() as a table, for the bytes that are looked at one by one.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> special{};
  for (std::size_t byte = 0; byte < special.size(); ++byte) {
    special[byte] = IsLineSpecial(static_cast<std::uint8_t>(byte));
  }
  return special;
}();

}  // namespace

std::size_t FindLineSpecial(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* const begin = bytes.data();
  const std::uint8_t* const end = begin + bytes.size();
  const std::uint8_t* p = begin;
  while (p < end) {
    if (static_cast<std::size_t>(end - p) >= kWordBytes) {
      const std::uint64_t low = BytesBelow(LoadWord(p), kAboveLineSpecial);
      if (low == 0) {
        p += kWordBytes;
        continue;
      }
      p += FirstMarkedByte(low);  // a low byte, which may still be an ordinary one such as TAB
    } else if (*p >= kAboveLineSpecial) {
      ++p;
      continue;
    }
    if (kSpecial[*p]) break;
    ++p;
  }
  return static_cast<std::size_t>(p - begin);
}

std::string_view TrimBlanks(std::string_view line) {
  while (!line.empty() && line.back() == kBlank) line.remove_suffix(1);
  while (!line.empty() && line.front() == kBlank) line.remove_prefix(1);
  return line;
}

}  // namespace pvx
