#include "formats/pdf/label_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pvx {
namespace {

// A stand-in for the font: every character half an em wide, a "W" a whole one.
double FakeWidth(std::string_view text) {
  double width = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;  // inside a character
    width += c == 'W' ? 1 : 0.5;
  }
  return width;
}

// 100 points across, 60 down; a line is 1.2 ems high; 6 to 12 points.
constexpr LabelRoom kRoom = {100, 60, 1.2, 6, 12};

TEST(LabelFitTest, FontIsTheLargestAtWhichEveryLineFitsDownToTheFloor) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    double size;
  } kCases[] = {
      {"short lines", {"Ann", "Ames"}, 12},
      {"no lines", {}, 12},
      // 20 characters of half an em: 10 ems in 100 points.
      {"a long line", {"Ann", std::string(20, 'a')}, 10},
      {"the longest line rules", {std::string(25, 'a'), std::string(20, 'a')}, 8},
      // 100 points for 13 ems: 7.69 points, a quarter point less than fits.
      {"a size between quarter points", {std::string(26, 'a')}, 7.5},
      // Five lines of 1.2 ems in 60 points.
      {"many lines", {"a", "b", "c", "d", "e"}, 10},
      {"just above the floor", {std::string(16, 'W') + "a"}, 6},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = c.lines;
    const FittedLines fitted = FitLines(lines, kRoom, FakeWidth);
    EXPECT_DOUBLE_EQ(fitted.font_size, c.size);
    EXPECT_FALSE(fitted.cut);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(LabelFitTest, LineTooWideAtTheFloorIsCutToWholeCharactersThatFit) {
  // At 6 points 100 points hold 16 2/3 ems: 33 characters of half an em.
  std::vector<std::string> lines = {"Ann Smith", std::string(40, 'a'), std::string(20, 'W'),
                                    "\u00fc" + std::string(40, 'b'), std::string(33, 'c')};
  const FittedLines fitted = FitLines(lines, kRoom, FakeWidth);
  EXPECT_TRUE(fitted.cut);
  EXPECT_DOUBLE_EQ(fitted.font_size, 6);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Ann Smith", std::string(33, 'a'), std::string(16, 'W'),
                                      "\u00fc" + std::string(32, 'b'), std::string(33, 'c')}));
  // A two-byte letter is never split: only whole characters are kept.
  std::vector<std::string> umlauts = {std::string(80, 'a'), ""};
  for (int i = 0; i < 40; ++i) umlauts[1] += "\u00fc";
  FitLines(umlauts, kRoom, FakeWidth);
  std::string kept;
  for (int i = 0; i < 33; ++i) kept += "\u00fc";
  EXPECT_EQ(umlauts[1], kept);
}

}  // namespace
}  // namespace pvx
