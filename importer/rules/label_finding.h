// What the report (label_report.h) says of one label, found where its record
// is built: by the plain way and by the conversion of a piece alike.
#ifndef PVX_IMPORTER_RULES_LABEL_FINDING_H_
#define PVX_IMPORTER_RULES_LABEL_FINDING_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "importer/rules/field_rules.h"
#include "importer/rules/label_doubt.h"

namespace pvx {

// What the report says of one label, described as its record was built, where
// the label's lines were still at hand.
struct LabelFinding {
  // The label's first line, counted from 1 from the first line of the labels
  // converted together with it.
  std::uint64_t line = 0;
  // The label's record among those converted together with it, from 0.
  std::uint64_t record = 0;
  std::string marker;  // MAIL_LIST without its trailing blanks; empty for a note
  // Every cause of the marker and every doubt, each told on a line of its own
  // at the label's line it is about; never empty.
  std::vector<LabelDoubt> doubts;
  // The label's lines that a doubt is about, as they stand in the file, one
  // after the other, in one string so that a finding takes few allocations:
  // line i (from 0) runs from line_starts[i] to line_starts[i + 1].
  std::string lines_as_read;
  std::array<std::uint32_t, kMaxLabelLines + 1> line_starts{};

  // Line i of the label as it stands in the file; empty where no doubt is about it.
  std::string_view line_as_read(std::size_t i) const {
    return std::string_view(lines_as_read)
        .substr(line_starts[i], line_starts[i + 1] - line_starts[i]);
  }
};

// The findings of the labels converted together, filled by NoteLabel() and
// cleared for the next ones. A finding cleared keeps the room of its strings
// and vectors for the one that takes its place, so that a report in steady
// state allocates nothing here: the threads that convert pieces share the
// allocator, and findings are freed where they were not made.
class LabelFindings {
 public:
  // A finding to fill in full, after those taken since Clear(); what it
  // holds is left over from an earlier one.
  LabelFinding& Add() {
    if (used_ == kept_.size()) kept_.emplace_back();
    return kept_[used_++];
  }
  void Clear() { used_ = 0; }

  std::span<const LabelFinding> all() const { return {kept_.data(), used_}; }
  std::span<LabelFinding> all() { return {kept_.data(), used_}; }

 private:
  std::vector<LabelFinding> kept_;
  std::size_t used_ = 0;  // the findings of kept_ taken since Clear()
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_LABEL_FINDING_H_
