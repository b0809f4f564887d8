// The report (rules/label_report.h) of the labels that a vector kernel
// converted on its own (kernel_choice.h).
//
// Most labels give the report nothing to say, and converting each again
// through ConvertPiece(), its lines kept as read, would cost more than the
// kernel's conversion. So a sieve looks at each label's lines as they stand
// in the file and at the record the kernel built, and only a label that it
// cannot find quiet is converted again by ConvertPiece(), which describes it.
// The sieve may let through a label that has nothing to say, never hold back
// one that has: it finds a label quiet only when its record carries no marker
// and every doubt of the report is ruled out, so that the report is byte for
// byte the one that ConvertPiece() gives for every label. A label is quiet
// when it holds no control character, no comma between two words and none in
// its name line, no line but its city line that could be a phone number, a
// last name that is no suffix, and a city line that ends, behind a blank, in
// a ZIP code or a ZIP code and its dashed ZIP+4 (commas left out), whose
// record holds a US state code, a ZIP code of five digits and a ZIP code
// prefix that the list gives that state or no state at all.
#ifndef PVX_IMPORTER_PIECES_SHORT_BLOCK_REPORT_H_
#define PVX_IMPORTER_PIECES_SHORT_BLOCK_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "importer/rules/label_finding.h"
#include "importer/rules/state_table.h"

namespace pvx {

// Where the labels converted next stand among those converted together
// with them: the lines and the records before them.
struct ConvertedBefore {
  std::uint64_t lines = 0;
  std::size_t records = 0;
};

// Findings of this thread's own, for what ConvertPiece() says of labels
// converted apart from the others, before AppendFindings() takes them.
LabelFindings& ScratchFindings();

// Moves `found`, what ConvertPiece() said of labels converted after
// `before`, to the end of `findings`, their lines and records counted on
// from it; `found` is left with the room of the findings it took the place of.
void AppendFindings(LabelFindings& found, ConvertedBefore before, LabelFindings& findings);

// Appends to `findings` what the report says of the labels that a kernel
// converted from the first `size` bytes of `labels` (whole lines of short
// blocks and blank lines, with no NUL and no Ctrl-Z), into the `records`
// records at the front of `room`, which follow `before`; returns the lines of
// those bytes. A label that the sieve does not find quiet is converted again
// into its own record's room, from its first line on in `labels`.
std::uint64_t DescribeShortBlocks(std::span<const std::uint8_t> labels, std::size_t size,
                                  std::size_t records, const StateTable& states,
                                  std::span<std::uint8_t> room, ConvertedBefore before,
                                  LabelFindings& findings);

}  // namespace pvx

#endif  // PVX_IMPORTER_PIECES_SHORT_BLOCK_REPORT_H_
