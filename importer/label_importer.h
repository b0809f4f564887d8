// The block loop: label lines grouped into blocks, one contact record per block.
//
// Blank lines part the blocks. Of a block the first kMaxLabelLines lines are
// kept, each normalised as it is stored, and later ones are dropped. A block
// becomes a record only when a blank line follows it: a block still open
// when the input ends gives no record.
#ifndef PVX_IMPORTER_LABEL_IMPORTER_H_
#define PVX_IMPORTER_LABEL_IMPORTER_H_

#include <cstdint>

#include "common/buffered_io.h"
#include "common/console.h"
#include "common/contact_record.h"
#include "importer/label_fields.h"
#include "importer/state_table.h"

namespace pvx {

// Fills `block.NewRecord` from `block.LabelLines[0..LineCount)`: the four
// extractors, then LeadWord 0, PHONE ten blanks, the error code for too many
// or too few lines, and the error marker in MAIL_LIST. `block.ErrorCode` must
// be kErrorNone on entry.
void BuildRecord(LabelBlock& block, const StateTable& states);

// Writes the error marker for `error_code` into MAIL_LIST: ten blanks for 0
// (or below), else "*", the code's digits, and blanks up to the width.
void WriteErrorMarker(ContactRecord& record, int error_code);

enum class ImportStatus {
  kDone,
  kReadFailed,   // reading the labels failed; `error` holds the errno value
  kLineTooLong,  // a label line was longer than kMaxLineLength
  kWriteFailed,  // appending a record failed; `error` holds the errno value
};

struct ImportResult {
  ImportStatus status = ImportStatus::kDone;
  int error = 0;
  // The number of the last record written, or the first record number less
  // one when none was written.
  std::int64_t record_number = 0;
};

// Reads the labels from `labels` and appends one record per completed block
// to `records`, numbered on from `whole_records` (the records already in the
// file); each number is shown on `progress`. Stops at the first failure;
// records appended before it may still be buffered in `records`.
ImportResult ImportLabels(InputFile& labels, const StateTable& states, std::int64_t whole_records,
                          BufferedWriter& records, ProgressRow& progress);

}  // namespace pvx

#endif  // PVX_IMPORTER_LABEL_IMPORTER_H_
