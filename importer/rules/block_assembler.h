// The block loop: the lines of a label text in, completed label blocks out.
//
// Blank lines part the blocks. Of a block the first kMaxLabelLines lines are
// kept, each normalised as it is stored, and later ones are dropped. A block
// is completed by the blank line that follows it, or by the end of the input
// (its physical end or a Ctrl-Z), so that the last label of a file that ends
// right after its last line is not lost. Both ways of reading the labels,
// line by line (label_importer.h) and in pieces (pieces/piece_converter.h), feed
// their lines through this one loop.
#ifndef PVX_IMPORTER_RULES_BLOCK_ASSEMBLER_H_
#define PVX_IMPORTER_RULES_BLOCK_ASSEMBLER_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "importer/rules/label_fields.h"

namespace pvx {

class BlockAssembler {
 public:
  // Starts between blocks.
  BlockAssembler();

  // Keeps every line stored also as it stands in the file, for the report.
  void KeepLinesAsRead() { keep_as_read_ = true; }

  // A line that is not blank. `store(slot)` writes it into its slot of the
  // block, normalised as NormaliseLine() leaves it; it is not called for a
  // line beyond the first kMaxLabelLines of a block, which is dropped.
  // `as_read()` gives the line trimmed but not normalised, and is called only
  // when the lines as read are kept.
  template <typename Store, typename AsRead>
  void AddLine(Store&& store, AsRead&& as_read) {
    ++lines_;
    if (in_block_ == 0) block_.FirstLine = lines_;
    if (in_block_ < block_.LabelLines.size()) {
      store(block_.LabelLines[in_block_]);
      if (keep_as_read_) KeepAsRead(as_read());
    }
    ++in_block_;
  }

  // A blank line. Returns the block that it completes, with LineCount,
  // FirstLine and LinesRead set, ready for BuildRecord() and valid until the
  // next call; null when no block was open.
  LabelBlock* AddBlankLine() {
    ++lines_;
    return EndBlock();
  }

  // The end of the input. Returns the block still open, completed as a blank
  // line completes it; null when none was open.
  LabelBlock* EndInput() { return EndBlock(); }

  // The lines given so far, blank or not.
  std::uint64_t lines() const { return lines_; }

  // The block last completed, as AddBlankLine() and EndInput() return it.
  const LabelBlock& block() const { return block_; }
  // Line i (from 0) of that block as it stands in the file: trimmed and
  // without NULs, but not normalised. Only with KeepLinesAsRead(); valid until the next call.
  std::string_view line_as_read(std::size_t i) const {
    return changed_[i] ? as_read_[i] : std::string_view(block_.LabelLines[i]);
  }
  // Whether normalising changed that line: dropped a comma or a blank.
  bool changed_by_normalising(std::size_t i) const { return changed_[i]; }

 private:
  // Normalising only drops bytes, so a line that kept its length is the line
  // as read, and only the others are copied.
  void KeepAsRead(std::string_view line) {
    changed_[in_block_] = line.size() != block_.LabelLines[in_block_].size();
    if (changed_[in_block_]) as_read_[in_block_].assign(line);
  }

  LabelBlock* EndBlock() {
    if (in_block_ == 0) return nullptr;
    block_.LinesRead = in_block_;
    block_.LineCount = static_cast<int>(std::min(in_block_, block_.LabelLines.size()));
    in_block_ = 0;
    return &block_;
  }

  LabelBlock block_;
  bool keep_as_read_ = false;
  // The lines that normalising changed, as read.
  std::array<std::string, kMaxLabelLines> as_read_;
  std::array<bool, kMaxLabelLines> changed_{};
  std::size_t in_block_ = 0;  // the lines of the open block; 0 between blocks
  std::uint64_t lines_ = 0;
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_BLOCK_ASSEMBLER_H_
