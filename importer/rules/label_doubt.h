// One doubt the report tells of a label: what it is (a fixed word, for
// tools that read the report), the line it is about, what is said and the
// fields of the record it touched. The record itself stays as built.
#ifndef PVX_IMPORTER_RULES_LABEL_DOUBT_H_
#define PVX_IMPORTER_RULES_LABEL_DOUBT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/contact_record.h"

namespace pvx {

struct LabelDoubt {
  // A fixed word naming the kind of doubt ("zip4-digits", "name-suffix"),
  // the same for every label; pvxin(1) lists them.
  std::string_view kind;
  // The label's line the doubt is about, counted from 0 within the label.
  std::size_t line = 0;
  // What the report says, as it follows "note: record N: " in the text form.
  std::string words;
  // The record's fields the doubt touched (kZipCode.name, ...).
  std::vector<std::string_view> fields;
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_LABEL_DOUBT_H_
