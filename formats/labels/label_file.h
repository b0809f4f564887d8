// The contact records of a whole file as label text, in the layout that
// pvxin reads, in UTF-8: one block of lines per record, each block followed
// by one blank line, every line ending in CR LF.
//
// A block is the name line, "FIRST_NAME LAST_NAME"; then the notes, the
// company and the street, each on a line of its own, as many of them as
// pvxin needs to put each back where it was: the street always, the company
// where the company or the notes are not blank, the notes where they are
// not; last the city line, "CITY STATE ZIP_CODE-ZIP4" (the ZIP+4 and its
// dash only where there is one; five dashes stand for a missing ZIP code).
// Fields are written without the blanks that fill them out. A line that
// would be empty is a lone comma, and a comma goes in front of a line that
// begins with a blank and behind one that ends in a blank: pvxin drops
// commas, so it reads the line as the field held it, but would trim the
// blanks and take an empty line for the end of the label.
#ifndef PVX_FORMATS_LABELS_LABEL_FILE_H_
#define PVX_FORMATS_LABELS_LABEL_FILE_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/contact_record.h"
#include "common/input_output.h"
#include "formats/contact_text.h"
#include "formats/labels/label_losses.h"
#include "formats/record_conversion.h"

namespace pvx {

// A missing ZIP code on the city line: a word that pvxin reads as none, and
// long enough that the shortest city line is taken apart.
inline constexpr std::string_view kNoZipCode = "-----";

// The label blocks of records, one at a time.
class LabelBlocks {
 public:
  // Converts from `code_page`, one of kCodePages; error() as ContactText's.
  explicit LabelBlocks(int code_page) : text_(code_page) {}
  int error() const { return text_.error(); }

  // The block of `record` and the blank line behind it. Valid until the next call.
  std::string_view Block(ContactRecordBytes record);

 private:
  // The column's text, each CR or LF in it a blank, so that it stays on its
  // line. Valid until the next call.
  std::string_view Column(ColumnIndex column);
  // Appends `text` as a line that pvxin reads back as `text`.
  void AppendLine(std::string_view text);

  ContactText text_;
  std::string block_;
  std::string line_;
  std::string column_;
  bool line_ends_ = false;  // the record's text may hold a CR or LF
};

// Reads `count` contact records from `in`, whose text is in `code_page` (one
// of kCodePages), and writes their labels to `out`, counting in `losses`
// the records that do not come back unchanged through pvxin. Fails and shows
// progress as ConvertCsv() does; `end` is as for ConvertTable.
ConvertResult ConvertLabels(InputFile& in, OutputFile& out, std::uint32_t count, int code_page,
                            ProgressRow& progress, LabelLosses& losses,
                            RecordsEnd end = RecordsEnd::kAtCount);

// Whether `first_bytes`, a file's first bytes, are label text as a file
// that may be replaced by labels: past any blank lines, a block of lines
// ended by a blank line, whose last line ends in a ZIP code (five digits,
// nine, or five, a dash and four), a ZIP+4 alone or kNoZipCode. A file of
// other text, someone's notes, does not look so.
bool LooksLikeLabelText(std::span<const std::uint8_t> first_bytes);

}  // namespace pvx

#endif  // PVX_FORMATS_LABELS_LABEL_FILE_H_
