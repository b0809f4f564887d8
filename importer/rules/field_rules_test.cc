// The field rules' bit masks against the rules one byte at a time: every line
// of up to 10 bytes made of blanks, commas and one other byte, trimmed and
// normalised by the masks of a line of 64 bytes, and the same lines across a
// word boundary and random lines of up to 300 bytes word by word. The kernels
// and PieceLines use the masks, the plain path the byte loop.
#include "importer/rules/field_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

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

std::uint64_t MaskOf(std::string_view line, char byte) {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < line.size() && i < 64; ++i)
    mask |= std::uint64_t{line[i] == byte} << i;
  return mask;
}

// `line` trimmed and normalised by the masks, a word of 64 bytes at a time.
std::string TextWordByWord(std::string_view line) {
  NormalisingCarry carry;
  std::string kept;
  std::size_t text_length = 0;  // of `kept`, up to the last byte that is not blank
  for (std::size_t at = 0; at < line.size(); at += 64) {
    const std::string_view word = line.substr(at, 64);
    const std::uint64_t in_line =
        word.size() == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << word.size()) - 1;
    const std::uint64_t blanks = MaskOf(word, ' ');
    const std::uint64_t mask = KeptOfWord(blanks, MaskOf(word, ','), in_line, carry);
    const std::uint64_t not_blank = ~blanks & in_line;
    if (not_blank != 0)
      text_length = kept.size() + Marked(std::string(word), KeptThrough(mask, not_blank)).size();
    kept += Marked(std::string(word), mask);
  }
  return kept.substr(0, text_length);
}

// `line`, of at most 64 bytes, trimmed and normalised by the masks of one word.
std::string TextOfOneWord(std::string_view line) {
  const std::uint64_t all =
      line.size() == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << line.size()) - 1;
  const std::uint64_t blanks = MaskOf(line, ' ');
  if ((~blanks & all) == 0) return "";
  const std::uint64_t kept = TrimmedBytes(~blanks & all);
  const std::uint64_t dropped = DroppedByNormalising(blanks & kept, MaskOf(line, ',') & kept);
  return Marked(std::string(line), kept & ~dropped);
}

std::string Normalised(std::string_view line) {
  std::string normalised(TrimBlanks(line));
  NormaliseLine(normalised);
  return normalised;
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
      ASSERT_EQ(TextOfOneWord(line), normalised) << '"' << line << '"';
      ASSERT_EQ(TextWordByWord(line), normalised) << '"' << line << '"';
      // Across a word boundary, behind text, a blank and a comma.
      for (const std::string front : {"x", " ", ","}) {
        const std::string across = std::string(63 - line.size() / 2, 'x') + front + line;
        ASSERT_EQ(TextWordByWord(across), Normalised(across)) << '"' << across << '"';
      }
    }
  }
}

// Random lines of 1 to 300 bytes, mostly runs of blanks and commas, so that
// runs and the text's ends fall on every place relative to the words; those
// of up to 64 bytes by the masks of one word too.
TEST(FieldRulesTest, WordByWordTrimsAndNormalisesLinesOfAnyLengthAsTheByteLoopDoes) {
  std::mt19937 random(26);
  constexpr char kAlphabet[] = {' ', ' ', ' ', ',', ',', 'x', '\t'};
  for (int trial = 0; trial < 20000; ++trial) {
    const std::size_t length = 1 + random() % 300;
    std::string line;
    while (line.size() < length) {
      const char byte = kAlphabet[random() % sizeof kAlphabet];
      const std::size_t run = random() % 2 ? 1 + random() % 4 : 1 + random() % 70;
      line.append(std::min(run, length - line.size()), byte);
    }
    ASSERT_EQ(TextWordByWord(line), Normalised(line)) << '"' << line << '"';
    if (line.size() <= 64) {
      ASSERT_EQ(TextOfOneWord(line), Normalised(line)) << '"' << line << '"';
    }
  }
}

}  // namespace
}  // namespace pvx
