// The text of contact records as the text formats (CSV, vCard) write it: the
// table's fields (dbf_table.h), each without the blanks that fill it out, in
// UTF-8, converted through iconv(3) from the code page the contact file was
// written in. Also the loop over a whole file's records that both share.
#ifndef PVX_EXPORTER_CONTACT_TEXT_H_
#define PVX_EXPORTER_CONTACT_TEXT_H_

#include <iconv.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/buffered_io.h"
#include "common/console.h"
#include "common/contact_record.h"
#include "common/input_output.h"
#include "exporter/dbf_table.h"
#include "exporter/table_converter.h"

namespace pvx {

// The name iconv(3) knows code page `number` of kDbfCodePages by.
std::string IconvCodePageName(int number);

class ContactText {
 public:
  // Converts from `code_page`, one of kDbfCodePages. When the system cannot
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
  // Whether the field holds nothing: only blanks and control bytes, or for
  // PHONE only the dashes that the table puts between them.
  bool IsBlank(DbfFieldIndex field) const;
  // The field up to its last byte that is not a blank, in UTF-8, without its
  // control characters but the tab, CR and LF (NULs and the like have no
  // place in a text); empty when IsBlank(). A byte that stands for no
  // character of the code page becomes U+FFFD. Valid until the next call.
  std::string_view Text(DbfFieldIndex field);

 private:
  // The field without the blanks and control bytes at its end.
  std::span<const std::uint8_t> Trimmed(DbfFieldIndex field) const;

  // Every character of these code pages is in the Basic Multilingual Plane,
  // so it takes at most three bytes in UTF-8, as U+FFFD does.
  static constexpr std::size_t kUtf8PerByte = 3;

  iconv_t descriptor_;
  int error_ = 0;
  DbfRecord record_;
  std::array<std::uint8_t, kNotes.width> kept_;  // a field's bytes but its control bytes
  std::array<char, kNotes.width * kUtf8PerByte> utf8_;
};

// Appends the bytes of `text` to `writer`; its errors stay in the writer.
inline void AppendText(BufferedWriter& writer, std::string_view text) {
  writer.Append({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Reads `count` contact records from `in` and hands each, with its number
// counted from 1, to `write_record`, which writes its text to `writer` (a
// BufferedWriter, or anything with its error() and Flush()); the number is
// shown on `progress` once the record has been read. Stops at the first
// failed or short read and at the first failed write, and flushes `writer`
// at the end; `end` and the result are as for ConvertTable. Memory stays the
// same whatever the count.
template <typename Writer, typename WriteRecord>
ConvertResult ConvertEachRecord(InputFile& in, Writer& writer, std::uint32_t count,
                                ProgressRow& progress, RecordsEnd end, WriteRecord write_record) {
  BufferedReader reader(in, kConvertBufferSize);
  ContactRecord record;
  std::uint64_t number = 0;  // of the last record read
  while (number < count) {
    const std::size_t filled = reader.ReadExact(record);
    const bool at_stream_end = reader.error() == 0 && end == RecordsEnd::kAtEndOfStream;
    if (filled == 0 && at_stream_end) break;
    if (filled != record.size()) {
      return {at_stream_end ? ConvertStatus::kNotWholeRecords : ConvertStatus::kReadFailed,
              reader.error()};
    }
    progress.Show(++number);
    write_record(record, number);
    if (writer.error() != 0) return {ConvertStatus::kWriteFailed, writer.error()};
  }
  if (const std::optional<ConvertResult> failed = RecordsEndFailure(reader, number, count, end)) {
    return *failed;
  }
  if (writer.Flush() != 0) return {ConvertStatus::kWriteFailed, writer.error()};
  return {ConvertStatus::kComplete, 0, static_cast<std::uint32_t>(number)};
}

}  // namespace pvx

#endif  // PVX_EXPORTER_CONTACT_TEXT_H_
