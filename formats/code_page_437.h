// Unicode letters written as bytes of code page 437, the character set of
// the contact records: a letter that code page 437 has is its byte, one it
// lacks its base letter (code_page_437_letters.h), and any other "?".
#ifndef PVX_FORMATS_CODE_PAGE_437_H_
#define PVX_FORMATS_CODE_PAGE_437_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace pvx {

// What becomes of a letter in code page 437.
enum class LetterFate : std::uint8_t {
  kKept,        // code page 437 has it
  kBaseLetter,  // written as its base letter ("L" for "Ł")
  kUnknown,     // written as kUnknownLetter: code page 437 has no base for it
  kDropped,     // written as nothing: a mark of no width (U+FEFF, U+200B)
};

inline constexpr std::uint8_t kUnknownLetter = '?';

struct CodePage437Letter {
  LetterFate fate;
  std::uint8_t byte;  // what is written, unless the letter is dropped
};

// `letter`, a Unicode scalar value, in code page 437. ASCII is kept as it is.
CodePage437Letter ToCodePage437(char32_t letter);

// Appends `letter`, a Unicode scalar value, to `text` in UTF-8.
void AppendUtf8(std::string& text, char32_t letter);

// Appends `bytes`, text in code page 437, to `text` in UTF-8: each byte as
// the letter it stands for, the bytes below 0x80 as they are. What is
// appended is always valid UTF-8.
void AppendCodePage437AsUtf8(std::string& text, std::string_view bytes);

}  // namespace pvx

#endif  // PVX_FORMATS_CODE_PAGE_437_H_
