// The report of a run's labels (pvxin --report and --check), on standard
// error in the form compilers use, so that editors jump to each line:
//
//   labels.txt:17: *5 record 42: the city line "Springfeld 12345" holds no state
//   labels.txt:25: note: record 44: the city line "Boston MA 02108-1" holds no ZIP code
//   labels.txt: 1204 labels, 37 marked (*1 3, *2 5, *3 21, *5 8)
//
// or in JSON lines (label_report_writer.h). For every label whose record is
// marked, one line for each cause that BuildRecord() found, with the marker
// as MAIL_LIST holds it; for a label without a marker, one note for each
// doubt about it (its ZIP code, its state, a comma that joined two words, a
// line of control characters, and each doubt that FindLabelDoubts() finds,
// label_doubts.h); and last a summary. Each line names the label's line it
// is about (the city line for its ZIP code, the name line for a cut name),
// counted from 1 as the labels are read. The doubts are found from the
// label's lines as they stand in the file and its finished record, and lines
// are quoted as they stand in the file, in UTF-8.
#ifndef PVX_IMPORTER_RULES_LABEL_REPORT_H_
#define PVX_IMPORTER_RULES_LABEL_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/input_output.h"
#include "importer/rules/block_assembler.h"
#include "importer/rules/label_fields.h"
#include "importer/rules/label_finding.h"
#include "importer/rules/label_report_writer.h"

namespace pvx {

// Appends what the report says of the block that `assembler` completed last
// (which KeepLinesAsRead()), whose record BuildRecord() has just built as the
// `record`-th of a conversion, to `findings`, when there is anything to say of it.
void NoteLabel(const BlockAssembler& assembler, std::uint64_t record, LabelFindings& findings);

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_LABEL_REPORT_H_
