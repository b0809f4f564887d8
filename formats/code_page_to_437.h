// Text of one of the code pages of code_pages.h made code page 437, the
// contact record's character set: through iconv(3) into UTF-8, then as
// utf8_labels.h writes UTF-8 in code page 437 (a letter that code page 437
// lacks becomes its base letter, or "?"). Text of code page 437 is kept as
// its bytes stand.
#ifndef PVX_FORMATS_CODE_PAGE_TO_437_H_
#define PVX_FORMATS_CODE_PAGE_TO_437_H_

#include <iconv.h>

#include <string>

#include "formats/utf8_labels.h"

namespace pvx {

class CodePageTo437 {
 public:
  // Converts from `code_page`, one of kCodePages. When the system cannot
  // convert from it, error() says why and nothing may be converted.
  explicit CodePageTo437(int code_page);
  ~CodePageTo437();
  CodePageTo437(const CodePageTo437&) = delete;
  CodePageTo437& operator=(const CodePageTo437&) = delete;

  // The errno of iconv_open(3); 0 when the text can be converted.
  int error() const { return error_; }

  // Converts `text` in place. A byte that stands for no character of the
  // code page becomes "?".
  void Convert(std::string& text);

  // What the letters beyond ASCII became.
  const LetterCounts& counts() const { return utf8_.counts(); }

 private:
  iconv_t descriptor_;  // (iconv_t)-1 for code page 437, or when error() is set
  int error_ = 0;
  std::string converted_;
  Utf8LabelConverter utf8_;
};

}  // namespace pvx

#endif  // PVX_FORMATS_CODE_PAGE_TO_437_H_
