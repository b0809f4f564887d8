// How the lines of one label are fitted into its box: the font size that
// lets the longest line fit, down to a floor, and the lines cut that still
// do not.
#ifndef PVX_FORMATS_PDF_LABEL_FIT_H_
#define PVX_FORMATS_PDF_LABEL_FIT_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pvx {

// The room for a label's text and the font's limits, in points; line_height in ems.
struct LabelRoom {
  double width;
  double height;
  double line_height;
  double smallest_size;
  double largest_size;
};

// A text's width in points at a font size of 1 point.
using TextWidth = std::function<double(std::string_view)>;

struct FittedLines {
  double font_size;
  bool cut;  // a line was cut to the width
};

// The font size for `lines` (UTF-8): the largest up to room.largest_size, in
// quarter points, at which every line fits room.width and all of them
// room.height, but never below room.smallest_size. At the smallest size a line that is still too
// wide is cut to its longest beginning of whole characters that fits.
// `room` must have the height for its most lines at the smallest size.
FittedLines FitLines(std::vector<std::string>& lines, const LabelRoom& room,
                     const TextWidth& width_of);

}  // namespace pvx

#endif  // PVX_FORMATS_PDF_LABEL_FIT_H_
