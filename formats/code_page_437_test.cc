#include "formats/code_page_437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>

#include "formats/code_page_437_letters.h"

namespace pvx {
namespace {

// The letter that glibc's iconv reads code page 437's `byte` as.
char32_t LetterOfByte(std::uint8_t byte) {
  const iconv_t conversion = ::iconv_open("UTF-32LE", "CP437");
  EXPECT_NE(conversion, reinterpret_cast<iconv_t>(-1));
  char in_byte = static_cast<char>(byte);
  unsigned char out[4] = {};
  char* in = &in_byte;
  char* out_at = reinterpret_cast<char*>(out);
  std::size_t in_left = 1;
  std::size_t out_left = sizeof out;
  EXPECT_NE(::iconv(conversion, &in, &in_left, &out_at, &out_left), static_cast<std::size_t>(-1));
  ::iconv_close(conversion);
  return out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
}

TEST(CodePage437Test, EveryByteOfTheCodePageIsItsOwnLetterBackAgain) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char32_t letter = LetterOfByte(static_cast<std::uint8_t>(byte));
    SCOPED_TRACE(testing::Message()
                 << "byte " << byte << ", U+" << std::hex << static_cast<std::uint32_t>(letter));
    const CodePage437Letter written = ToCodePage437(letter);
    EXPECT_EQ(written.fate, LetterFate::kKept);
    EXPECT_EQ(written.byte, byte);
  }
}

TEST(CodePage437Test, LettersTheCodePageLacksAreTheirBaseLetterOrAQuestionMark) {
  const struct {
    char32_t letter;
    LetterFate fate;
    std::uint8_t byte;
  } kCases[] = {
      {U'\u0141', LetterFate::kBaseLetter, 'L'},   // Ł, a stroke Unicode does not decompose
      {U'\u015B', LetterFate::kBaseLetter, 's'},   // ś
      {U'\u0151', LetterFate::kBaseLetter, 'o'},   // ő
      {U'\u00C1', LetterFate::kBaseLetter, 'A'},   // Á: code page 437 has á but not Á
      {U'\u01FB', LetterFate::kBaseLetter, 0x86},  // ǻ: the base keeps the ring, as å
      {U'\u1EC7', LetterFate::kBaseLetter, 0x88},  // ệ: ê
      {U'\u00F8', LetterFate::kBaseLetter, 'o'},   // ø
      {U'\u0111', LetterFate::kBaseLetter, 'd'},   // đ
      {U'\u1E9E', LetterFate::kBaseLetter, 0xE1},  // capital sharp s: ß
      {U'\u2019', LetterFate::kBaseLetter, '\''},  // O’Brien
      {U'\u2013', LetterFate::kBaseLetter, '-'},  {U'\u201C', LetterFate::kBaseLetter, '"'},
      {U'\u0416', LetterFate::kUnknown, '?'},  // Ж
      {U'\u20AC', LetterFate::kUnknown, '?'},  // €
      {U'\u4E2D', LetterFate::kUnknown, '?'},     {U'\U0001F600', LetterFate::kUnknown, '?'},
      {U'\uFEFF', LetterFate::kDropped, 0},       {U'\u200B', LetterFate::kDropped, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(c.letter));
    const CodePage437Letter written = ToCodePage437(c.letter);
    EXPECT_EQ(written.fate, c.fate);
    if (c.fate != LetterFate::kDropped) {
      EXPECT_EQ(written.byte, c.byte);
    }
  }
}

TEST(CodePage437Test, NoBaseLetterIsAByteThatEndsOrChangesALine) {
  for (const BaseLetter& base : kBaseLetters) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(base.letter));
    EXPECT_GE(base.written, 0x20);
    EXPECT_NE(base.written, 0x7F);
    EXPECT_EQ(ToCodePage437(base.letter).fate, LetterFate::kBaseLetter);
  }
}

}  // namespace
}  // namespace pvx
