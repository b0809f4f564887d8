#include "importer/pieces/piece_cuts.h"

#include <gtest/gtest.h>

#include <string_view>

namespace pvx {
namespace {

std::size_t Cut(std::string_view bytes) {
  return FindLastCut({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

TEST(FindLastCutTest, CutsRightAfterTheLineEndOfTheLastBlankLine) {
  using std::string_view_literals::operator""sv;
  const struct {
    std::string_view bytes;
    std::size_t cut;
  } kCases[] = {
      {"", 0},
      {"Ann Lee\r\n", 0},          // no blank line
      {"Ann Lee\r\n\r\n", 11},     // CR LF
      {"Ann Lee\n\n", 9},          // LF
      {"Ann Lee\r\r", 0},          // the last CR may still be followed by an LF
      {"Ann Lee\r\rX", 9},         // a lone CR is told by the byte after it
      {"Ann Lee\r\n\r", 0},        // the same CR at the very end
      {"\r\nAnn Lee\r\n", 2},      // a blank line at the start of the bytes
      {"A\r\n\r\nB\r\n", 5},       // the last blank line, not the last line end
      {"A\r\n  \0 \r\nB"sv, 9},    // blanks and NULs make a blank line
      {"A\r\n \t \r\nB\r\n", 0},   // a tab does not
      {"A\r\nx \r\n", 0},          // nor any other byte
      {"A\r\n\x1A\r\n", 0},        // nor a Ctrl-Z
      {"A\n\r\n", 4},              // LF, then an empty line ended by CR LF
      {"A\r\r\n", 4},              // lone CR, then an empty line ended by CR LF
      {"  \r\n", 4},               // blanks from the very start
      {"A\r\n\r\nB\r\n \r", 5},    // a trailing CR whose line is blank does not count
      {"A\r\n\r\nB\r\n \rC", 10},  // it does once the next byte is known
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << '"' << testing::PrintToString(std::string(c.bytes)) << '"');
    EXPECT_EQ(Cut(c.bytes), c.cut);
  }
}

}  // namespace
}  // namespace pvx
