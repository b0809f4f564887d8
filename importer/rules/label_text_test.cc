// The two line readers against the definitions of the label text: for each
// byte sequence, the LineReader (through a buffer, whole and in small reads)
// and PieceLines (in memory, by masks and 16 bytes at a time) must give the
// lines that the definitions of label_text.h give when they are applied one
// byte at a time.
#include "importer/rules/label_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/memory_file.h"
#include "importer/pieces/piece_lines.h"
#include "importer/rules/label_fields.h"
#include "importer/rules/line_reader.h"

namespace pvx {
namespace {

// Each line as the block loop sees it: nothing for a blank line, else the
// line normalised; then how reading ended.
struct Lines {
  std::vector<std::optional<std::string>> lines;
  LineStatus last = LineStatus::kEnd;
};

void ExpectSame(const Lines& got, const Lines& expected) {
  EXPECT_EQ(got.lines, expected.lines);
  EXPECT_EQ(got.last, expected.last);
}

std::optional<std::string> Seen(std::string_view trimmed) {
  if (trimmed.empty()) return std::nullopt;
  std::string normalised;
  StoreNormalisedLine(normalised, trimmed);
  return normalised;
}

// The definitions, one byte at a time.
Lines ByTheDefinitions(std::string_view text) {
  Lines result;
  std::size_t at = 0;
  while (at < text.size() && !IsInputEnd(text[at])) {
    std::string line;
    for (; at < text.size() && !IsLineEnd(text[at]) && !IsInputEnd(text[at]); ++at) {
      if (!IsDropped(text[at])) line += text[at];
    }
    if (line.size() > kMaxLineLength) {
      result.last = LineStatus::kTooLong;
      return result;
    }
    result.lines.push_back(Seen(TrimBlanks(line)));
    if (at == text.size()) break;
    const std::uint8_t stop = text[at++];
    if (IsInputEnd(stop)) break;
    if (at < text.size() && JoinsLineEnd(stop, text[at])) ++at;
  }
  return result;
}

Lines ByTheLineReader(std::string_view text, std::size_t chunk, std::size_t buffer) {
  MemoryInput in(text, chunk);
  LineReader reader(in, buffer);
  Lines result;
  std::string_view line;
  while ((result.last = reader.Next(line)) == LineStatus::kLine) result.lines.push_back(Seen(line));
  return result;
}

Lines ByPieceLines(std::string_view text) {
  PieceLines lines({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  Lines result;
  const auto take = [&](const auto& line) {
    if (line.blank()) {
      result.lines.push_back(std::nullopt);
      return;
    }
    std::string normalised;
    line.StoreNormalised(normalised);
    result.lines.push_back(normalised);
  };
  while ((result.last = lines.Next(take)) == LineStatus::kLine) {
  }
  return result;
}

struct TextCase {
  const char* name;
  std::string text;
};
// Tests are listed by the case's name.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

std::string Text(std::string_view text) { return std::string(text); }
std::string Bytes(std::size_t count, char byte) { return std::string(count, byte); }

// A line holds at most 63 bytes for PieceLines to classify it at once.
const TextCase kTextCases[] = {
    {"CrLf", "ab\r\ncd\r\n"},
    {"LoneCr", "ab\rcd\r"},
    {"LoneLf", "ab\ncd\n"},
    {"CrCrLf", "ab\r\r\ncd"},
    {"LfCr", "ab\n\rcd\n\r"},
    {"CrAtTheVeryEnd", "ab\r\ncd\r"},
    {"NoLineEndAtTheEnd", "ab\r\ncd"},
    {"NulsAnywhere", Text({"\0a\0b\0\r\0\n\0\r\n\0", 13})},
    {"NulBetweenCrAndLf", Text({"ab\r\0\ncd\r\n", 9})},
    {"NulsInALongLine", Text({"a\0", 2}) + Bytes(70, 'x') + Text({"\0b\r\n", 4})},
    {"CtrlZMidLine",
     "ab\r\ncd\x1a"
     "ef\r\n\r\n"},
    {"CtrlZAtALineStart",
     "ab\r\n\x1a"
     "cd\r\n"},
    {"CtrlZBetweenCrAndLf", "ab\r\x1a\ncd\r\n"},
    {"BytesNextToTheSpecialOnesAreText", "\x01\x09\x0b\x0c\x0e\x19\x1b\x1f\x80\xff\r\n"},
    {"BlanksAndCommas", "  a ,, b  ,\r\n , x\r\n,,,\r\n   \r\n\t\r\n"},
    {"Line63Bytes", Bytes(63, 'a') + "\r\n" + Bytes(63, 'b') + "\r\n"},
    {"Line64Bytes", Bytes(64, 'a') + "\r\n" + Bytes(64, 'b') + "\n"},
    {"Line65Bytes", Bytes(65, 'a') + "\r" + Bytes(65, 'b') + "\r\n"},
    {"CrAtByte63LfAtByte64", Bytes(63, 'a') + "\r\n" + Bytes(20, 'b') + "\r\n"},
    {"Blank63Bytes", Bytes(63, ' ') + "\r\n" + "a" + Bytes(62, ' ') + "\r\n"},
    {"BlanksAndCommasAtTheWindowEdge",
     "a" + Bytes(30, ' ') + ",, ,b" + Bytes(25, ',') + " c\r\n" + Bytes(62, ',') + " \r\n"},
    {"NulAtByte63", Bytes(63, 'a') + Text({"\0b\r\n", 4})},
    {"LongestLine", Bytes(kMaxLineLength, 'x') + "\r\n\r\n"},
    {"LineTooLong", "ok\r\n" + Bytes(kMaxLineLength + 1, 'x') + "\r\n"},
    {"DroppedNulsDoNotCount", Bytes(kMaxLineLength, 'x') + Bytes(40, '\0') + "\r\n"},
};

class BothLineReadersCases : public testing::TestWithParam<TextCase> {};

TEST_P(BothLineReadersCases, CutTheLinesOfTheDefinitions) {
  // Behind the bytes themselves, a line of their own: then every line of the
  // case has the reach that PieceLines needs to classify it at once.
  for (const std::string& text : {GetParam().text, GetParam().text + Bytes(100, 'z')}) {
    SCOPED_TRACE(testing::Message() << text.size() << " bytes");
    const Lines expected = ByTheDefinitions(text);
    ExpectSame(ByPieceLines(text), expected);
    for (const auto& [chunk, buffer] :
         {std::pair<std::size_t, std::size_t>{SIZE_MAX, kLineReaderBufferSize}, {1, 7}}) {
      SCOPED_TRACE(testing::Message() << "reads of " << chunk << " into " << buffer);
      ExpectSame(ByTheLineReader(text, chunk, buffer), expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(All, BothLineReadersCases, testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pvx
