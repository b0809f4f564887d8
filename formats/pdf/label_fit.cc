#include "formats/pdf/label_fit.h"

#include <algorithm>
#include <cmath>

namespace pvx {
namespace {

constexpr double kSizesPerPoint = 4;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Cuts `line` to its longest beginning of whole UTF-8 characters that is at most `width` wide.
void CutToWidth(std::string& line, double width, const TextWidth& width_of) {
  std::size_t end = line.size();
  while (end > 0 && width_of(std::string_view(line).substr(0, end)) > width) {
    do --end;
    while (end > 0 && IsContinuationByte(line[end]));
  }
  line.resize(end);
}

}  // namespace

FittedLines FitLines(std::vector<std::string>& lines, const LabelRoom& room,
                     const TextWidth& width_of) {
  double widest = 0;  // at 1 point
  for (const std::string& line : lines) widest = std::max(widest, width_of(line));
  double size = room.largest_size;
  if (!lines.empty()) size = std::min(size, room.height / (room.line_height * lines.size()));
  if (widest > 0) size = std::min(size, room.width / widest);
  // Down to a quarter point: a few sizes serve every label, each a font that cairo keeps.
  size = std::floor(size * kSizesPerPoint + 1e-9) / kSizesPerPoint;
  if (size >= room.smallest_size) return {size, false};
  bool cut = false;
  for (std::string& line : lines) {
    if (width_of(line) * room.smallest_size <= room.width) continue;
    CutToWidth(line, room.width / room.smallest_size, width_of);
    cut = true;
  }
  return {room.smallest_size, cut};
}

}  // namespace pvx
