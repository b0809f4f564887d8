// The values of vCard properties made into text of code page 437: the
// quoted-printable and the character sets of 2.1, the escapes of every
// version, and the components of structured values (N, ADR, ORG) and lists
// (CATEGORIES).
#ifndef PVX_FORMATS_VCARD_VCARD_VALUES_H_
#define PVX_FORMATS_VCARD_VCARD_VALUES_H_

#include <iconv.h>

#include <string>
#include <string_view>
#include <vector>

#include "formats/utf8_labels.h"
#include "formats/vcard/vcard_properties.h"

namespace pvx {

// `value` with each "=XY" (two hexadecimal digits, either case) made the byte
// 0xXY; an "=" before anything else stays as it is.
std::string DecodeQuotedPrintable(std::string_view value);

// The components of `value` parted by `separator` (';' or ','), a
// backslash escape not counted, each unescaped: "\n" and "\N" are a line
// feed, "\\", "\,", "\;" (and "\:") the sign itself; a backslash before
// anything else stays as it is. An empty value has one empty component.
std::vector<std::string> VcardComponents(std::string_view value, char separator);

// VcardComponents into the first elements of `components`, whose room is
// kept from call to call: the components, then empty ones up to `at_least`;
// the elements behind those are left as they were. Returns how many
// components `value` has.
std::size_t VcardComponentsInto(std::string_view value, char separator, std::size_t at_least,
                                std::vector<std::string>& components);

// `value` unescaped as VcardComponents does, not parted: TEL, NOTE, FN; into
// the first element of `room`, whose room is kept from call to call. The
// view holds until `room` changes.
std::string_view VcardUnescapedInto(std::string_view value, std::vector<std::string>& room);

// Makes the values of properties into code page 437.
//
// The bytes that come in are code page 437 already where the file was
// UTF-8 or code page 437 (pvxin decodes the file before the reader sees it).
// What quoted-printable decoding gives was never seen, so it is read as its
// CHARSET says: a charset other than UTF-8 and code page 437 is converted
// to UTF-8 through iconv(3); UTF-8, or no CHARSET at all, is read as UTF-8
// where it is valid UTF-8 and as code page 437 elsewhere (Utf8LabelConverter).
// A value without quoted-printable is kept as it stands unless its CHARSET
// names another character set than those two: its bytes are the file's own
// then, and are converted from that one.
class VcardTextDecoder {
 public:
  VcardTextDecoder() = default;
  ~VcardTextDecoder();
  VcardTextDecoder(const VcardTextDecoder&) = delete;
  VcardTextDecoder& operator=(const VcardTextDecoder&) = delete;

  // `property`'s value in code page 437, its escapes kept. Returns false
  // when its CHARSET is one the system cannot convert from: the bytes are
  // then read as when there is no CHARSET.
  bool Decode(const VcardProperty& property, std::string& text);

  // The letters that the decoding wrote in code page 437.
  const LetterCounts& counts() const { return converter_.counts(); }
  // Counts no letters again, as if none were written.
  void ClearCounts() { converter_ = Utf8LabelConverter(); }
  // Counts the letters another decoder wrote after these (LetterCounts::Add).
  void AddCounts(const LetterCounts& later) { converter_.AddCounts(later); }

 private:
  // Converts `bytes` from `charset` to UTF-8; false when it cannot.
  bool ToUtf8(const std::string& charset, std::string& bytes);

  Utf8LabelConverter converter_;
  // The last conversion opened, kept for the next value in the same charset.
  std::string charset_;
  iconv_t descriptor_ = reinterpret_cast<iconv_t>(-1);
};

}  // namespace pvx

#endif  // PVX_FORMATS_VCARD_VCARD_VALUES_H_
