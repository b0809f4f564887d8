// The label sheets that pvxout prints on: each sheet's page and the grid of
// its labels, as the maker publishes them, and where each label lies.
#ifndef PVX_FORMATS_PDF_LABEL_SHEETS_H_
#define PVX_FORMATS_PDF_LABEL_SHEETS_H_

#include <array>
#include <string>
#include <string_view>

namespace pvx {

inline constexpr double kPointsPerInch = 72;
inline constexpr double kPointsPerMillimetre = kPointsPerInch / 25.4;

// A box on a page, in points from the page's top left corner.
struct PageBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// One sheet, in its published unit (`unit` points each): the page, the
// margins from the page's top and left edges to the first label, a label's
// size, and the pitch from one label's edge to the next one's.
struct LabelSheet {
  std::string_view name;
  std::string_view page;  // "US Letter" or "A4"
  double unit;
  double page_width;
  double page_height;
  double top_margin;
  double side_margin;
  double label_width;
  double label_height;
  double horizontal_pitch;
  double vertical_pitch;
  int columns;
  int rows;

  constexpr int LabelsPerPage() const { return columns * rows; }
  constexpr double PageWidthPoints() const { return page_width * unit; }
  constexpr double PageHeightPoints() const { return page_height * unit; }
  // The label at `place` on a page, counted from 0 in reading order (left to
  // right, then top to bottom); `place` is below LabelsPerPage().
  constexpr PageBox LabelBox(int place) const {
    const int column = place % columns;
    const int row = place / columns;
    return {(side_margin + column * horizontal_pitch) * unit,
            (top_margin + row * vertical_pitch) * unit, label_width * unit, label_height * unit};
  }
};

// The published figures: Avery's templates for its US Letter sheets 5160,
// 5161, 5162, 5163 and 8160 (8160 is printed with the template of 5160), in
// inches, and for its A4 sheets L7160, L7161 and L7163, in millimetres.
// 5162's labels are 1 1/3 in high; its top margin is what seven of them
// leave of the page, shared between top and bottom.
inline constexpr std::array<LabelSheet, 8> kLabelSheets{{
    {"5160", "US Letter", kPointsPerInch, 8.5, 11, 0.5, 0.1875, 2.625, 1, 2.75, 1, 3, 10},
    {"5161", "US Letter", kPointsPerInch, 8.5, 11, 0.5, 0.15625, 4, 1, 4.1875, 1, 2, 10},
    {"5162", "US Letter", kPointsPerInch, 8.5, 11, 5.0 / 6, 0.15625, 4, 4.0 / 3, 4.1875, 4.0 / 3, 2,
     7},
    {"5163", "US Letter", kPointsPerInch, 8.5, 11, 0.5, 0.15625, 4, 2, 4.1875, 2, 2, 5},
    {"8160", "US Letter", kPointsPerInch, 8.5, 11, 0.5, 0.1875, 2.625, 1, 2.75, 1, 3, 10},
    {"L7160", "A4", kPointsPerMillimetre, 210, 297, 15.15, 7.25, 63.5, 38.1, 66, 38.1, 3, 7},
    {"L7161", "A4", kPointsPerMillimetre, 210, 297, 8.7, 7.25, 63.5, 46.6, 66, 46.6, 3, 6},
    {"L7163", "A4", kPointsPerMillimetre, 210, 297, 15.15, 4.65, 99.1, 38.1, 101.6, 38.1, 2, 7},
}};

// The sheet printed on when none is named.
inline constexpr std::string_view kDefaultLabelSheet = "5160";

// The sheet called `name`, in any case ("l7160"); nullptr for any other name.
const LabelSheet* LabelSheetNamed(std::string_view name);

// The sheets' names, as "5160, 5161, ..., L7163".
std::string LabelSheetNames();

// The sheet and its labels in a few words: "US Letter, 3 x 10 labels of 2.625 x 1 in".
std::string LabelSheetSummary(const LabelSheet& sheet);

}  // namespace pvx

#endif  // PVX_FORMATS_PDF_LABEL_SHEETS_H_
