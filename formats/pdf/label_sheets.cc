#include "formats/pdf/label_sheets.h"

#include <algorithm>
#include <cstdio>

#include "common/option_names.h"

namespace pvx {

const LabelSheet* LabelSheetNamed(std::string_view name) {
  const auto sheet = std::ranges::find_if(
      kLabelSheets, [name](const LabelSheet& s) { return IsNameInAnyCase(name, s.name); });
  return sheet == kLabelSheets.end() ? nullptr : &*sheet;
}

std::string LabelSheetNames() { return JoinedNames(kLabelSheets, &LabelSheet::name); }

std::string LabelSheetSummary(const LabelSheet& sheet) {
  char size[64];
  std::snprintf(size, sizeof size, "%.4g x %.4g %s", sheet.label_width, sheet.label_height,
                sheet.unit == kPointsPerInch ? "in" : "mm");
  return std::string(sheet.page) + ", " + std::to_string(sheet.columns) + " x " +
         std::to_string(sheet.rows) + " labels of " + size;
}

}  // namespace pvx
