#include "formats/pdf/label_sheets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace pvx {
namespace {

// Each sheet's labels lie on the page and do not overlap, and its margins
// are the same at both sides and at top and bottom: a figure mistyped in the
// table breaks one of these.
TEST(LabelSheetsTest, LabelsFillThePageBetweenEqualMarginsWithoutOverlapping) {
  for (const LabelSheet& sheet : kLabelSheets) {
    SCOPED_TRACE(std::string(sheet.name));
    EXPECT_GE(sheet.horizontal_pitch, sheet.label_width);
    EXPECT_GE(sheet.vertical_pitch, sheet.label_height);
    const double right =
        sheet.side_margin + (sheet.columns - 1) * sheet.horizontal_pitch + sheet.label_width;
    const double bottom =
        sheet.top_margin + (sheet.rows - 1) * sheet.vertical_pitch + sheet.label_height;
    EXPECT_NEAR(sheet.page_width - right, sheet.side_margin, 0.01);
    EXPECT_NEAR(sheet.page_height - bottom, sheet.top_margin, 0.01);
    const PageBox last = sheet.LabelBox(sheet.LabelsPerPage() - 1);
    EXPECT_NEAR(last.x + last.width, right * sheet.unit, 1e-9);
    EXPECT_NEAR(last.y + last.height, bottom * sheet.unit, 1e-9);
  }
}

TEST(LabelSheetsTest, PublishedFiguresOfTheCommonSheets) {
  const struct {
    const char* name;
    double page_width, page_height;  // in points
    int columns, rows;
    double label_width, label_height;  // in points
  } kCases[] = {
      {"5160", 612, 792, 3, 10, 189, 72},
      {"5161", 612, 792, 2, 10, 288, 72},
      {"5162", 612, 792, 2, 7, 288, 96},
      {"5163", 612, 792, 2, 5, 288, 144},
      {"8160", 612, 792, 3, 10, 189, 72},
      {"L7160", 595.28, 841.89, 3, 7, 180.0, 108.0},
      {"L7161", 595.28, 841.89, 3, 6, 180.0, 132.09},
      {"L7163", 595.28, 841.89, 2, 7, 280.91, 108.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const LabelSheet* const sheet = LabelSheetNamed(c.name);
    ASSERT_NE(sheet, nullptr);
    EXPECT_NEAR(sheet->PageWidthPoints(), c.page_width, 0.01);
    EXPECT_NEAR(sheet->PageHeightPoints(), c.page_height, 0.01);
    EXPECT_EQ(sheet->columns, c.columns);
    EXPECT_EQ(sheet->rows, c.rows);
    EXPECT_NEAR(sheet->LabelBox(0).width, c.label_width, 0.01);
    EXPECT_NEAR(sheet->LabelBox(0).height, c.label_height, 0.01);
  }
  // 5160: a top margin of 1/2 in, side margins of 3/16 in, a pitch of 2 3/4 in across.
  const LabelSheet& avery_5160 = *LabelSheetNamed(kDefaultLabelSheet);
  const PageBox second_row_third = avery_5160.LabelBox(5);
  EXPECT_DOUBLE_EQ(avery_5160.LabelBox(0).x, 13.5);
  EXPECT_DOUBLE_EQ(avery_5160.LabelBox(0).y, 36);
  EXPECT_DOUBLE_EQ(second_row_third.x, 13.5 + 2 * 198);
  EXPECT_DOUBLE_EQ(second_row_third.y, 36 + 72);
}

TEST(LabelSheetsTest, SheetsAreNamedInAnyCase) {
  EXPECT_EQ(LabelSheetNamed("l7163"), LabelSheetNamed("L7163"));
  EXPECT_NE(LabelSheetNamed("l7163"), nullptr);
  for (const char* unknown : {"", "516", "51600", "L716", " 5160", "avery 5160"}) {
    EXPECT_EQ(LabelSheetNamed(unknown), nullptr) << unknown;
  }
  EXPECT_EQ(LabelSheetNames(), "5160, 5161, 5162, 5163, 8160, L7160, L7161, L7163");
  EXPECT_EQ(LabelSheetSummary(*LabelSheetNamed("5162")), "US Letter, 2 x 7 labels of 4 x 1.333 in");
  EXPECT_EQ(LabelSheetSummary(*LabelSheetNamed("L7160")), "A4, 3 x 7 labels of 63.5 x 38.1 mm");
}

}  // namespace
}  // namespace pvx
