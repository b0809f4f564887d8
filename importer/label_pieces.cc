#include "importer/label_pieces.h"

#include "importer/line_reader.h"

namespace pvx {
namespace {

bool IsLineEndByte(std::uint8_t byte) { return byte == kLf || byte == kCr; }
bool IsBlankLineByte(std::uint8_t byte) { return byte == ' ' || byte == kNul; }

}  // namespace

std::size_t FindLastCut(std::span<const std::uint8_t> bytes) {
  // Line ends are tried from the back. No CR or LF lies between the one at
  // `last` and `limit`, so a CR there is followed by no LF (or by nothing).
  std::size_t limit = bytes.size();
  for (;;) {
    std::size_t last = limit;
    while (last > 0 && !IsLineEndByte(bytes[last - 1])) --last;
    if (last == 0) return 0;
    --last;
    if (bytes[last] == kCr && last + 1 == bytes.size()) {
      limit = last;
      continue;
    }
    const std::size_t cut = last + 1;
    std::size_t line_end = last;
    if (bytes[last] == kLf && last > 0 && bytes[last - 1] == kCr) --line_end;
    // The line in front of this line end, back to the line end before it.
    std::size_t start = line_end;
    while (start > 0 && IsBlankLineByte(bytes[start - 1])) --start;
    if (start == 0 || IsLineEndByte(bytes[start - 1])) return cut;
    limit = start;
  }
}

}  // namespace pvx
