// The field rules' bit masks against the rules one byte at a time: every line
// of up to 10 bytes made of blanks, commas and one other byte, trimmed and
// normalised both ways. The kernels and PieceLines use the masks, the plain
// path the byte loop.
#include "importer/rules/field_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "importer/rules/label_fields.h"
#include "importer/rules/label_text.h"

namespace pvx {
namespace {

// The bytes of `line` that `mask` marks, in order.
std::string Marked(const std::string& line, std::uint64_t mask) {
  std::string bytes;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if ((mask >> i) & 1) bytes += line[i];
  }
  return bytes;
}

std::uint64_t MaskOf(const std::string& line, char byte) {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < line.size(); ++i) mask |= std::uint64_t{line[i] == byte} << i;
  return mask;
}

TEST(FieldRulesTest, MasksTrimAndNormaliseAsTheByteLoopDoes) {
  constexpr char kAlphabet[] = {' ', ',', 'x'};
  for (std::size_t length = 1; length <= 10; ++length) {
    std::size_t lines = 1;
    for (std::size_t i = 0; i < length; ++i) lines *= 3;
    for (std::size_t n = 0; n < lines; ++n) {
      std::string line;
      for (std::size_t rest = n, i = 0; i < length; ++i, rest /= 3) line += kAlphabet[rest % 3];
      const std::uint64_t blanks = MaskOf(line, ' ');
      const std::uint64_t all = (std::uint64_t{1} << length) - 1;
      const std::string trimmed(TrimBlanks(line));
      if (trimmed.empty()) continue;
      const std::uint64_t kept = TrimmedBytes(~blanks & all);
      ASSERT_EQ(Marked(line, kept), trimmed) << '"' << line << '"';
      std::string normalised = trimmed;
      NormaliseLine(normalised);
      const std::uint64_t dropped = DroppedByNormalising(blanks & kept, MaskOf(line, ',') & kept);
      ASSERT_EQ(Marked(line, kept & ~dropped), normalised) << '"' << line << '"';
    }
  }
}

}  // namespace
}  // namespace pvx
