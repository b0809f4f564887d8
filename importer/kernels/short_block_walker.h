// The vector kernels' line walker: the lines of a piece found from the bit
// masks that the instruction set makes of a window of bytes, trimmed and
// normalised into kept lines (by the masks of rules/field_rules.h), grouped
// into blocks; each complete block goes to the record filler
// (short_block_filler.h).
#ifndef PVX_IMPORTER_KERNELS_SHORT_BLOCK_WALKER_H_
#define PVX_IMPORTER_KERNELS_SHORT_BLOCK_WALKER_H_

#include <cstddef>
#include <cstdint>

#include "common/contact_record.h"
#include "importer/kernels/kept_lines.h"
#include "importer/kernels/short_block_filler.h"
#include "importer/kernels/short_blocks.h"
#include "importer/rules/field_rules.h"
#include "importer/rules/label_text.h"
#include "importer/rules/state_table.h"

namespace pvx {
namespace {

// A line is taken only when this many bytes from its start lie in the piece:
// its 64 bytes, and 64 more that a primitive may read from its last byte.
constexpr std::size_t kReach = 128;
// Bytes classified at once, in words of 64.
constexpr std::size_t kWindowWords = 64;

template <class Isa>
class LineWalker {
 public:
  LineWalker(const std::uint8_t* piece, std::size_t size, const StateIndex& states)
      : piece_(piece), size_(size), filler_(states) {
    for (KeptBlock& block : blocks_) block.lines[kNoLine] = {kNoText, 0, 0};
  }

  ShortBlocks Run(std::uint8_t* records, std::size_t room);

 private:
  enum class Walk { kNextWindow, kStopped, kRoomFull };

  // Classifies the bytes from `at` on, as many words as the window holds;
  // false when fewer than kReach bytes are left.
  bool ClassifyFrom(std::size_t at);
  // Takes the lines of the window from at_ on, while they begin kReach bytes
  // or more before its end.
  Walk WalkWindow();
  // Takes the line of `length` bytes at at_, which is short; false when it
  // completed the record that filled the room.
  bool TakeLine(std::size_t length);
  // Keeps the line at `line`, which is not blank, trimmed and normalised.
  void Keep(const std::uint8_t* line, std::uint64_t not_blank, std::uint64_t blanks,
            std::uint64_t commas);
  // Completes the open block; its record is filled once the next block is
  // complete, or at the end, when what was stored of its lines has long left
  // the store buffer for the loads that read it back.
  void CompleteBlock();

  const std::uint8_t* const piece_;
  const std::size_t size_;
  const RecordFiller<Isa> filler_;
  std::uint8_t* records_ = nullptr;
  std::size_t room_ = 0;
  ShortBlocks result_{};
  std::size_t at_ = 0;           // the next line's first byte
  std::size_t block_start_ = 0;  // the first byte of the open block
  std::size_t window_ = 0;       // the first byte classified
  std::size_t words_ = 0;        // the words classified
  LineEnds ends_[kWindowWords];
  int kept_ = 0;  // the lines kept of the open block; 0 between blocks
  KeptBlock blocks_[2];
  KeptBlock* open_ = &blocks_[0];
  KeptBlock* waiting_ = nullptr;  // complete, its record not yet filled
};

template <class Isa>
ShortBlocks LineWalker<Isa>::Run(std::uint8_t* records, std::size_t room) {
  records_ = records;
  room_ = room;
  Walk walk = Walk::kNextWindow;
  while (walk == Walk::kNextWindow && ClassifyFrom(at_)) walk = WalkWindow();
  if (waiting_) filler_.FillRecord(*waiting_);
  if (walk != Walk::kRoomFull) result_.consumed = kept_ > 0 ? block_start_ : at_;
  return result_;
}

template <class Isa>
bool LineWalker<Isa>::ClassifyFrom(std::size_t at) {
  // The byte after the last word is read too.
  const std::size_t left = (size_ - at - 1) / 64;
  words_ = left < kWindowWords ? left : kWindowWords;
  if (words_ * 64 < kReach) return false;
  window_ = at;
  // `at` begins a line, so the byte in front of it is no CR of a CR LF.
  std::uint64_t cr_before = 0;
  for (std::size_t word = 0; word < words_; ++word) {
    LineEnds& ends = ends_[word];
    ends = Isa::FindLineEnds(piece_ + at + word * 64);
    ends.ends &= ~((ends.cr_lf << 1) | cr_before);
    cr_before = ends.cr_lf >> 63;
  }
  return true;
}

// The line ends come from the masks one after the other, so that finding the
// next line never waits for a load.
template <class Isa>
typename LineWalker<Isa>::Walk LineWalker<Isa>::WalkWindow() {
  const std::size_t last_start = window_ + words_ * 64 - kReach;
  for (std::size_t word = (at_ - window_) / 64; word < words_; ++word) {
    const std::size_t word_start = window_ + word * 64;
    for (std::uint64_t ends = ends_[word].ends; ends != 0; ends &= ends - 1) {
      if (at_ > last_start) return Walk::kNextWindow;
      const int bit = __builtin_ctzll(ends);
      const std::size_t end = word_start + static_cast<std::size_t>(bit);
      const std::size_t length = end - at_;
      // A line of 64 bytes or more, a NUL or a Ctrl-Z.
      if (length > 63 || (piece_[end] != kCr && piece_[end] != kLf)) return Walk::kStopped;
      const std::size_t next = end + 1 + ((ends_[word].cr_lf >> bit) & 1);
      if (!TakeLine(length)) {
        result_.consumed = next;
        return Walk::kRoomFull;
      }
      at_ = next;
    }
  }
  // No line end behind at_ in the window: the line is longer than 63 bytes.
  return at_ > last_start ? Walk::kNextWindow : Walk::kStopped;
}

template <class Isa>
bool LineWalker<Isa>::TakeLine(std::size_t length) {
  const std::uint64_t in_line = LowBits(length);
  const LineMasks masks = Isa::FindBlanksAndCommas(piece_ + at_);
  const std::uint64_t blanks = masks.blanks & in_line;
  const std::uint64_t not_blank = ~blanks & in_line;
  if (not_blank != 0) {
    block_start_ = kept_ == 0 ? at_ : block_start_;
    if (kept_ < kMaxLabelLines) Keep(piece_ + at_, not_blank, blanks, masks.commas & in_line);
    return true;
  }
  if (kept_ == 0) return true;
  CompleteBlock();
  return ++result_.records < room_;
}

template <class Isa>
void LineWalker<Isa>::CompleteBlock() {
  open_->count = kept_;
  open_->record = records_ + result_.records * kRecordSize;
  open_->spill_room = result_.records + 1 < room_;
  if (waiting_) filler_.FillRecord(*waiting_);
  waiting_ = open_;
  open_ = open_ == &blocks_[0] ? &blocks_[1] : &blocks_[0];
  kept_ = 0;
}

template <class Isa>
void LineWalker<Isa>::Keep(const std::uint8_t* line, std::uint64_t not_blank, std::uint64_t blanks,
                           std::uint64_t commas) {
  const int first = __builtin_ctzll(not_blank);
  const std::uint64_t trimmed = TrimmedBytes(not_blank);
  blanks &= trimmed;
  commas &= trimmed;
  const std::uint64_t dropped = DroppedByNormalising(blanks, commas);
  KeptLine& kept = open_->lines[kept_];
  if (!Isa::kCompressAlways && dropped == 0) {
    const int last = LastBit(not_blank);
    kept = {line + first, static_cast<std::size_t>(last - first + 1), blanks >> first};
  } else {
    kept = Isa::Compress(open_->normalised[kept_], line, trimmed & ~dropped, blanks);
  }
  ++kept_;
}

}  // namespace
}  // namespace pvx

#endif  // PVX_IMPORTER_KERNELS_SHORT_BLOCK_WALKER_H_
