// The plain way of importing labels: the label text read line by line
// (line_reader.h), the lines grouped into blocks (block_assembler.h), and one
// contact record built (BuildRecord()) and appended per completed block.
#ifndef PVX_IMPORTER_RULES_LABEL_IMPORTER_H_
#define PVX_IMPORTER_RULES_LABEL_IMPORTER_H_

#include <cstdint>
#include <span>

#include "common/buffered_io.h"
#include "common/console.h"
#include "common/contact_record.h"
#include "importer/rules/label_report.h"
#include "importer/rules/state_table.h"

namespace pvx {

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
// file); each number is shown on `progress`, and each label appended is told
// to `report`, when there is one. Stops at the first failure; records
// appended before it may still be buffered in `records`.
ImportResult ImportLabels(InputFile& labels, const StateTable& states, std::int64_t whole_records,
                          BufferedWriter& records, ProgressRow& progress,
                          LabelReport* report = nullptr);

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_LABEL_IMPORTER_H_
