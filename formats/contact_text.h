// The text of contact records as the text formats (CSV, vCard, the
// workbook) write it: the columns of contact_columns.h, each without the
// blanks that fill it out, in UTF-8, converted through iconv(3) from the code
// page the contact file was written in.
#ifndef PVX_FORMATS_CONTACT_TEXT_H_
#define PVX_FORMATS_CONTACT_TEXT_H_

#include <iconv.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/buffered_io.h"
#include "common/contact_record.h"
#include "formats/code_pages.h"
#include "formats/contact_columns.h"

namespace pvx {

class ContactText {
 public:
  // Converts from `code_page`, one of kCodePages. When the system cannot
  // convert from it, error() says why and nothing may be converted.
  explicit ContactText(int code_page);
  ~ContactText();
  ContactText(const ContactText&) = delete;
  ContactText& operator=(const ContactText&) = delete;

  // The errno of iconv_open(3), ENOMEM where it could not load the
  // conversion; 0 when the text can be converted.
  int error() const { return error_; }

  // Takes `record` as the one whose fields the calls below give.
  void Load(ContactRecordBytes record);
  // Whether the column holds nothing: only blanks and control bytes, or for
  // PHONE only the dashes put between its parts.
  bool IsBlank(ColumnIndex column) const;
  // The column up to its last byte that is not a blank, in UTF-8, without its
  // control characters but the tab, CR and LF (NULs and the like have no
  // place in a text); empty when IsBlank(). A byte that stands for no
  // character of the code page becomes U+FFFD. Valid until the next call.
  std::string_view Text(ColumnIndex column);

 private:
  // The column's bytes: the record's field, or the dashed telephone number.
  std::span<const std::uint8_t> Bytes(ColumnIndex column) const;
  // The column without the blanks and control bytes at its end.
  std::span<const std::uint8_t> Trimmed(ColumnIndex column) const;

  // Every character of these code pages is in the Basic Multilingual Plane,
  // so it takes at most three bytes in UTF-8, as U+FFFD does.
  static constexpr std::size_t kUtf8PerByte = 3;

  iconv_t descriptor_;
  int error_ = 0;
  ContactRecord record_;
  std::array<std::uint8_t, kDashedPhoneLength> phone_;
  std::array<std::uint8_t, kNotes.width> kept_;  // a field's bytes but its control bytes
  std::array<char, kNotes.width * kUtf8PerByte> utf8_;
};

// Appends the bytes of `text` to `writer`; its errors stay in the writer.
inline void AppendText(BufferedWriter& writer, std::string_view text) {
  writer.Append({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace pvx

#endif  // PVX_FORMATS_CONTACT_TEXT_H_
