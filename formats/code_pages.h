// The code pages that a contact file's text may be written in: those that
// dBASE's DOS and Windows language drivers name. Every format converts the
// text from one of them, and a table names it in its language-driver byte.
#ifndef PVX_FORMATS_CODE_PAGES_H_
#define PVX_FORMATS_CODE_PAGES_H_

#include <array>
#include <cstdint>
#include <string>

namespace pvx {

struct CodePage {
  int number;  // 437 for the code page of DOS in the US
  std::uint8_t dbf_language_driver;
};

inline constexpr std::array<CodePage, 14> kCodePages{{
    {437, 0x01},
    {737, 0x6A},
    {850, 0x02},
    {852, 0x64},
    {857, 0x6B},
    {861, 0x67},
    {865, 0x66},
    {866, 0x65},
    {1250, 0xC8},
    {1251, 0xC9},
    {1252, 0x03},
    {1253, 0xCB},
    {1254, 0xCA},
    {10000, 0x04},
}};

// The code page of the DOS program's contact files, which the text is
// converted from when none is named.
inline constexpr int kDosCodePage = 437;
static_assert(kCodePages[0].number == kDosCodePage);

// The name iconv(3) knows code page `number` of kCodePages by.
inline std::string IconvCodePageName(int number) {
  // Code page 10000 is the Macintosh's.
  return number == 10000 ? "MACINTOSH" : "CP" + std::to_string(number);
}

// The numbers of kCodePages, as "437, 737, ..., 10000".
inline std::string CodePageNumbers() {
  std::string numbers;
  for (const CodePage& code_page : kCodePages) {
    if (!numbers.empty()) numbers += ", ";
    numbers += std::to_string(code_page.number);
  }
  return numbers;
}

}  // namespace pvx

#endif  // PVX_FORMATS_CODE_PAGES_H_
