#include "importer/pieces/piece_cuts.h"

#include "importer/rules/label_text.h"

namespace pvx {

std::size_t FindLastCut(std::span<const std::uint8_t> bytes) {
  // Line ends are tried from the back. No CR or LF lies between the one at
  // `last` and `limit`, so a CR there is followed by no LF, or by nothing.
  std::size_t limit = bytes.size();
  for (;;) {
    std::size_t last = limit;
    while (last > 0 && !IsLineEnd(bytes[last - 1])) --last;
    if (last == 0) return 0;
    --last;
    if (last + 1 == bytes.size() && MayBeJoined(bytes[last])) {
      limit = last;
      continue;
    }
    const std::size_t cut = last + 1;
    std::size_t line_end = last;
    if (last > 0 && JoinsLineEnd(bytes[last - 1], bytes[last])) --line_end;
    // The line in front of this line end, back to the line end before it.
    std::size_t start = line_end;
    while (start > 0 && MayBeInABlankLine(bytes[start - 1])) --start;
    if (start == 0 || IsLineEnd(bytes[start - 1])) return cut;
    limit = start;
  }
}

}  // namespace pvx
