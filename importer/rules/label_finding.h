// What the report (label_report.h) says of one label, found where its record
// is built: by the plain way and by the conversion of a piece alike.
#ifndef PVX_IMPORTER_RULES_LABEL_FINDING_H_
#define PVX_IMPORTER_RULES_LABEL_FINDING_H_

#include <cstdint>
#include <string>
#include <vector>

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
  // The label's lines as they stand in the file, where a doubt is about one
  // of them (lines[doubt.line]); the others are left empty.
  std::vector<std::string> lines;
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_LABEL_FINDING_H_
