// The report of a run's labels (pvxin --report and --check), on standard
// error in the form compilers use, so that editors jump to each label:
//
//   labels.txt:17: *5 record 42: the city line "Springfeld 12345" holds no state
//   labels.txt:23: note: record 44: the city line "Boston MA 02108-1" holds no ZIP code
//   labels.txt: 1204 labels, 37 marked (*1 3, *2 5, *3 21, *5 8)
//
// One line for every label whose record is marked, with the marker as
// MAIL_LIST holds it and every cause that BuildRecord() found; a note for a
// label without a marker that the report has a doubt about (its ZIP code,
// its state, a comma that joined two words, a line of control characters,
// and each doubt that FindLabelDoubts() finds, label_doubts.h);
// and last a summary. The doubts are found from the label's lines as they
// stand in the file and its finished record, and lines are quoted as they
// stand in the file. A line is the label's first line, counted from 1 as the
// labels are read.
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
#include "importer/rules/marker_tally.h"

namespace pvx {

// Appends what the report says of the block that `assembler` completed last
// (which KeepLinesAsRead()), whose record BuildRecord() has just built as the
// `record`-th of a conversion, to `findings`, when there is anything to say of it.
void NoteLabel(const BlockAssembler& assembler, std::uint64_t record,
               std::vector<LabelFinding>& findings);

// The report, told in file order. Lines are gathered and written to `errors`
// in large writes; what is gathered stays bounded.
class LabelReport {
 public:
  // `label_name` is the label file as the user named it, "-" for standard
  // input; `noun` what the summary counts: "label", or "contact" for a
  // contact list.
  LabelReport(std::string label_name, OutputFile& errors, std::string_view noun = "label");

  // Tells `findings` of `labels` labels converted next, one after the other,
  // whose records follow record number `records_before`.
  void Tell(std::span<const LabelFinding> findings, std::int64_t records_before,
            std::uint64_t labels);
  // Moves on past `lines` lines read: the lines of later findings count on from them.
  void PassLines(std::uint64_t lines) { lines_ += lines; }

  // For a contact list: tells `words` of the record numbered `record` (from
  // 1), made from the contact at `where` in the file ("12", "Sheet1!C12"),
  // as a note.
  void NoteAt(std::string_view where, std::int64_t record, std::string_view words);
  // For a contact list: counts the whole records in `records`, each a
  // contact, by their markers.
  void CountRecords(std::span<const std::uint8_t> records) { tally_.CountRecords(records); }

  // Tells `words` of the label file as a whole (the character set it was
  // read in, the letters written otherwise), after the lines told so far,
  // on a line "NAME: note: WORDS" of its own.
  void NoteFile(std::string_view words);

  // Writes the lines gathered so far.
  void Flush();
  // Writes the summary after them.
  void Finish();

  // Whether a label told of is marked.
  bool any_marked() const { return tally_.marked() > 0; }

 private:
  std::string name_;
  OutputFile& errors_;
  std::string noun_;
  std::string gathered_;
  std::uint64_t lines_ = 0;
  MarkerTally tally_;
};

// What a run without a report says of `tally`, whose labels are marked:
// "7 of 27 labels marked (*1 3, *2 1, *3 2, *5 1); --report names them".
std::string MarkedLabelsInWords(const MarkerTally& tally);

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_LABEL_REPORT_H_
