#include "formats/code_page_437.h"

#include <array>
#include <cstddef>

#include "formats/code_page_437_letters.h"

namespace pvx {
namespace {

// Every letter of code page 437 and every one with a base letter is below
// this one, so that one table indexed by the letter holds them all.
constexpr char32_t kLettersInTable = 0x2600;

// The marks of no width, written as nothing; U+FEFF, the byte-order mark
// (also a mark of no width), is beyond the table.
constexpr char16_t kZeroWidth[] = {0x00AD, 0x200B, 0x200C, 0x200D, 0x2060};
constexpr char32_t kByteOrderMark = 0xFEFF;

constexpr std::array<CodePage437Letter, kLettersInTable> MakeTable() {
  std::array<CodePage437Letter, kLettersInTable> table{};
  for (CodePage437Letter& letter : table) letter = {LetterFate::kUnknown, kUnknownLetter};
  for (char32_t ascii = 0; ascii < 0x80; ++ascii) {
    table[ascii] = {LetterFate::kKept, static_cast<std::uint8_t>(ascii)};
  }
  for (std::size_t i = 0; i < std::size(kCodePage437High); ++i) {
    table[kCodePage437High[i]] = {LetterFate::kKept, static_cast<std::uint8_t>(0x80 + i)};
  }
  for (const BaseLetter& base : kBaseLetters) {
    table[base.letter] = {LetterFate::kBaseLetter, base.written};
  }
  for (const char16_t zero_width : kZeroWidth) table[zero_width] = {LetterFate::kDropped, 0};
  return table;
}

constexpr std::array<CodePage437Letter, kLettersInTable> kTable = MakeTable();

static_assert(kBaseLetters[std::size(kBaseLetters) - 1].letter < kLettersInTable);
static_assert(kTable[0x00E9].byte == 0x82 && kTable[0x0141].byte == 'L');

}  // namespace

CodePage437Letter ToCodePage437(char32_t letter) {
  if (letter < kLettersInTable) return kTable[letter];
  if (letter == kByteOrderMark) return {LetterFate::kDropped, 0};
  return {LetterFate::kUnknown, kUnknownLetter};
}

void AppendUtf8(std::string& text, char32_t letter) {
  if (letter < 0x80) {
    text += static_cast<char>(letter);
  } else if (letter < 0x800) {
    text += static_cast<char>(0xC0 | letter >> 6);
    text += static_cast<char>(0x80 | (letter & 0x3F));
  } else if (letter < 0x10000) {
    text += static_cast<char>(0xE0 | letter >> 12);
    text += static_cast<char>(0x80 | (letter >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (letter & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | letter >> 18);
    text += static_cast<char>(0x80 | (letter >> 12 & 0x3F));
    text += static_cast<char>(0x80 | (letter >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (letter & 0x3F));
  }
}

void AppendCodePage437AsUtf8(std::string& text, std::string_view bytes) {
  // Runs of ASCII, most of any text, are appended whole.
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t ascii = at;
    while (ascii < bytes.size() && static_cast<std::uint8_t>(bytes[ascii]) < 0x80) ++ascii;
    text.append(bytes, at, ascii - at);
    if (ascii == bytes.size()) break;
    AppendUtf8(text, kCodePage437High[static_cast<std::uint8_t>(bytes[ascii]) - 0x80]);
    at = ascii + 1;
  }
}

}  // namespace pvx
