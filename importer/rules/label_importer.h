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
#include "importer/rules/import_result.h"
#include "importer/rules/label_report.h"
#include "importer/rules/state_table.h"

namespace pvx {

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
