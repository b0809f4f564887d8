#include "importer/rules/line_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "common/memory_file.h"

namespace pvx {
namespace {

struct Lines {
  std::vector<std::string> lines;
  LineStatus last = LineStatus::kLine;
};

// Reads every line of `bytes`, handed out `chunk` bytes per read through a buffer of `buffer`.
Lines ReadAll(std::string_view bytes, std::size_t chunk, std::size_t buffer) {
  MemoryInput in(bytes, chunk);
  LineReader reader(in, buffer);
  Lines result;
  std::string_view line;
  while ((result.last = reader.Next(line)) == LineStatus::kLine) {
    result.lines.emplace_back(line);
  }
  return result;
}

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};
// Tests are listed by the case's name.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

const LineCase kLineCases[] = {
    {"EmptyInputHasNoLine", "", {}},
    {"CrLfEndsALine", "ab\r\ncd\r\n", {"ab", "cd"}},
    {"LoneCrEndsALine", "ab\rcd\r", {"ab", "cd"}},
    {"LoneLfEndsALine", "ab\ncd\n", {"ab", "cd"}},
    {"CrCrLfGivesAnEmptyLineAfterTheFirst", "ab\r\r\ncd", {"ab", "", "cd"}},
    {"LfCrIsTwoLineEnds", "ab\n\rcd", {"ab", "", "cd"}},
    {"LastLineWithoutLineEndIsRead", "ab\r\ncd", {"ab", "cd"}},
    {"CtrlZEndsTheInputAndNothingAfterItIsRead", "ab\r\ncd\x1a\r\nef\r\n\r\n", {"ab", "cd"}},
    {"CtrlZAtTheStartOfALineEndsTheInput",
     "ab\r\n\x1a"
     "cd\r\n",
     {"ab"}},
    {"CtrlZAtTheStartOfTheInputGivesNoLine",
     "\x1a"
     "ab\r\n",
     {}},
    {"NulIsDropped", std::string("a\0b\r\n\0\r\n", 8), {"ab", ""}},
    {"SpacesAreTrimmedAtBothEnds", "  a b  \r\n", {"a b"}},
    {"LineOfSpacesIsBlank", "   \r\n", {""}},
    {"TabIsNotTrimmed", " \t \r\n", {"\t"}},
    {"HighBytesAndControlBytesStay", "\x80\xff\x01\x1b\r\n", {"\x80\xff\x01\x1b"}},
    {"SpacesWithoutLineEndAtTheEndAreABlankLine", "ab\r\n  ", {"ab", ""}},
    // Lines longer than a word, so that bytes are also looked at eight at a time.
    {"LowBytesThatEndNothingStayInLongLines",
     "  0123456\t89\x01\x19\x1b abcdefghij  \r\nklmnopqrstuvwxyz\n",
     {"0123456\t89\x01\x19\x1b abcdefghij", "klmnopqrstuvwxyz"}},
    {"NulInALongLineIsDropped",
     std::string("abcdefghijkl\0mnopqrstuvwxyz\r\n0123456789\r\n", 41),
     {"abcdefghijklmnopqrstuvwxyz", "0123456789"}},
    {"CtrlZInALongLineEndsIt", "abcdefghijklmnop\x1aqrstuvwxyz\r\n", {"abcdefghijklmnop"}},
};

class LineReaderCases : public testing::TestWithParam<LineCase> {};

TEST_P(LineReaderCases, SameLinesWhateverTheChunkAndBufferSize) {
  const LineCase& c = GetParam();
  for (const auto& [chunk, buffer] : {std::pair<std::size_t, std::size_t>{SIZE_MAX, 65536},
                                      {1, 65536},
                                      {SIZE_MAX, 1},
                                      {3, 2},
                                      {SIZE_MAX, 3},
                                      {SIZE_MAX, 11},
                                      {7, 13}}) {
    SCOPED_TRACE(testing::Message() << "chunk " << chunk << " buffer " << buffer);
    const Lines got = ReadAll(c.bytes, chunk, buffer);
    EXPECT_EQ(got.lines, c.lines);
    EXPECT_EQ(got.last, LineStatus::kEnd);
  }
}

INSTANTIATE_TEST_SUITE_P(All, LineReaderCases, testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineReaderTest, EndStaysEndAfterCtrlZ) {
  MemoryInput in("a\x1a\r\nb\r\n");
  LineReader reader(in, 16);
  std::string_view line;
  ASSERT_EQ(reader.Next(line), LineStatus::kLine);
  EXPECT_EQ(reader.Next(line), LineStatus::kEnd);
  EXPECT_EQ(reader.Next(line), LineStatus::kEnd);
}

TEST(LineReaderTest, LineOfTheLongestLengthIsReadAndOneByteMoreIsTooLong) {
  const std::string longest(kMaxLineLength, 'x');
  for (const std::size_t chunk : {SIZE_MAX, std::size_t{1000}}) {
    Lines got = ReadAll(longest + "\r\n", chunk, 4096);
    ASSERT_EQ(got.lines.size(), 1u);
    EXPECT_EQ(got.lines[0], longest);
    EXPECT_EQ(got.last, LineStatus::kEnd);

    got = ReadAll("ok\r\n" + longest + "y\r\n", chunk, 4096);
    EXPECT_EQ(got.lines, std::vector<std::string>{"ok"});
    EXPECT_EQ(got.last, LineStatus::kTooLong);
  }
}

TEST(LineReaderTest, DroppedNulsDoNotCountTowardsTheLength) {
  std::string bytes(kMaxLineLength, 'x');
  bytes.insert(100, std::string(50, '\0'));
  const Lines got = ReadAll(bytes, SIZE_MAX, 4096);
  ASSERT_EQ(got.lines.size(), 1u);
  EXPECT_EQ(got.lines[0].size(), kMaxLineLength);
}

TEST(LineReaderTest, ReadFailureIsReportedWithItsErrno) {
  // The first read succeeds with part of a line, the second fails in the middle of it.
  MemoryInput in("first\r\nsecond\r\n", 9);
  in.FailOnCall(2, EIO);
  LineReader reader(in, 16);
  std::string_view line;
  ASSERT_EQ(reader.Next(line), LineStatus::kLine);
  EXPECT_EQ(line, "first");
  EXPECT_EQ(reader.Next(line), LineStatus::kFailed);
  EXPECT_EQ(reader.error(), EIO);
}

TEST(LineReaderTest, ReadFailureRightAfterACrFailsThatLine) {
  // Whether an LF follows the CR is asked of the failing read, so the line is not given.
  MemoryInput in("first\rsecond\r\n", 6);
  in.FailOnCall(2, EIO);
  LineReader reader(in, 16);
  std::string_view line;
  EXPECT_EQ(reader.Next(line), LineStatus::kFailed);
  EXPECT_EQ(reader.error(), EIO);
}

TEST(LineReaderTest, LinesOfAFullBufferStayValidUntilTheNextCall) {
  // Each line is viewed in the buffer that the following read fills anew.
  const std::string bytes = "abcdefgh\r\nijklmnop\r\nqrstuvwx\r\n";
  MemoryInput in(bytes, 10);
  LineReader reader(in, 10);
  std::string_view line;
  for (const std::string_view expected : {"abcdefgh", "ijklmnop", "qrstuvwx"}) {
    ASSERT_EQ(reader.Next(line), LineStatus::kLine);
    EXPECT_EQ(line, expected);
  }
  EXPECT_EQ(reader.Next(line), LineStatus::kEnd);
}

TEST(LineReaderTest, FailureOfTheFirstReadIsNotTakenForAnEmptyFile) {
  MemoryInput in("ab\r\n");
  in.FailOnCall(1, EISDIR);
  LineReader reader(in, 16);
  std::string_view line;
  EXPECT_EQ(reader.Next(line), LineStatus::kFailed);
  EXPECT_EQ(reader.error(), EISDIR);
}

}  // namespace
}  // namespace pvx
