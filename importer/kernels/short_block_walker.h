// The vector kernels' line walker: the line ends of a piece found from the
// bit masks that the instruction set makes of a window of 64-byte words, a
// CR LF carried across words and windows; each line trimmed and normalised
// from its own masks into a kept line (by the masks of rules/field_rules.h):
// a line of up to 63 bytes from one word read at its start, a longer one a
// word after the other, the trim and the normalising carry passed from word
// to word. The lines are grouped into blocks; each complete block goes to the
// record filler (short_block_filler.h).
#ifndef PVX_IMPORTER_KERNELS_SHORT_BLOCK_WALKER_H_
#define PVX_IMPORTER_KERNELS_SHORT_BLOCK_WALKER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/contact_record.h"
#include "importer/kernels/kept_lines.h"
#include "importer/kernels/short_block_filler.h"
#include "importer/kernels/short_blocks.h"
#include "importer/rules/field_rules.h"
#include "importer/rules/label_text.h"
#include "importer/rules/state_table.h"

namespace pvx {
namespace {

// A line is taken only when this many bytes from its start, or from the line
// end of a line of 64 bytes or more, lie in the piece: the 64 bytes that are
// read from its last word, and 64 more that a primitive may read from its last byte.
constexpr std::size_t kReach = 128;
// Bytes classified at once, in words of 64.
constexpr std::size_t kWindowWords = 64;
// A line this long ends within the 64 bytes read from its start.
constexpr std::size_t kLongestShortLine = 63;

template <class Isa>
class LineWalker {
 public:
  LineWalker(const std::uint8_t* piece, std::size_t size, const StateIndex& states)
      : piece_(piece), size_(size), filler_(states) {
    for (KeptBlock& block : blocks_) block.lines[kNoLine] = {kNoText, 0, 0, kNoText, 0};
  }

  ShortBlocks Run(std::uint8_t* records, std::size_t room);

 private:
  enum class Walk { kNextWindow, kStopped, kRoomFull };
  enum class Taken { kTaken, kRoomFull, kRefused };

  // Classifies the words behind the last window, as many as the window
  // holds and the piece has behind them; false when there are none. The line
  // ends carry a CR LF across words and windows.
  bool ClassifyNext();
  // Takes the lines that end in the window, while they lie kReach bytes or
  // more before the piece's end.
  Walk WalkWindow();
  // Takes the line of `length` bytes at at_, which is short.
  Taken TakeLine(std::size_t length);
  // Takes the line of `length` bytes at at_, which is longer; kRefused when
  // it is kept and its last blank lies where the filler does not read it.
  Taken TakeLongLine(std::size_t length);
  // A blank line: completes the open block, if any.
  Taken TakeBlankLine();
  // Keeps the line at `line`, which is short and not blank, trimmed and normalised.
  void Keep(const std::uint8_t* line, std::uint64_t not_blank, std::uint64_t blanks,
            std::uint64_t commas);
  // Keeps the line of `length` bytes at `line`, trimmed and normalised word
  // by word; false when it is blank.
  bool KeepLong(const std::uint8_t* line, std::size_t length, KeptLine& kept, std::uint8_t* text);
  // Whether the line of `length` bytes at `line` is blank.
  static bool IsBlank(const std::uint8_t* line, std::size_t length);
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
  std::uint64_t cr_before_ = 0;  // whether the last word classified ends in a CR of a CR LF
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
  while (walk == Walk::kNextWindow && ClassifyNext()) walk = WalkWindow();
  if (waiting_) filler_.FillRecord(*waiting_);
  if (walk != Walk::kRoomFull) result_.consumed = kept_ > 0 ? block_start_ : at_;
  return result_;
}

template <class Isa>
bool LineWalker<Isa>::ClassifyNext() {
  window_ += words_ * 64;
  // The byte after the last word is read too.
  const std::size_t left = size_ > window_ ? (size_ - window_ - 1) / 64 : 0;
  words_ = left < kWindowWords ? left : kWindowWords;
  for (std::size_t word = 0; word < words_; ++word) {
    LineEnds& ends = ends_[word];
    ends = Isa::FindLineEnds(piece_ + window_ + word * 64);
    ends.ends &= ~((ends.cr_lf << 1) | cr_before_);
    cr_before_ = ends.cr_lf >> 63;
  }
  return words_ > 0;
}

// The line ends come from the masks one after the other, so that finding the
// next line never waits for a load. A line that goes on behind the window
// is taken in the next one.
template <class Isa>
typename LineWalker<Isa>::Walk LineWalker<Isa>::WalkWindow() {
  for (std::size_t word = 0; word < words_; ++word) {
    const std::size_t word_start = window_ + word * 64;
    for (std::uint64_t ends = ends_[word].ends; ends != 0; ends &= ends - 1) {
      const int bit = __builtin_ctzll(ends);
      const std::size_t end = word_start + static_cast<std::size_t>(bit);
      const std::size_t length = end - at_;
      // A NUL or a Ctrl-Z.
      if (piece_[end] != kCr && piece_[end] != kLf) return Walk::kStopped;
      Taken taken;
      if (length <= kLongestShortLine) {
        if (at_ + kReach > size_) return Walk::kStopped;
        taken = TakeLine(length);
      } else {
        // A line too long to read is the generic converter's to report.
        if (length > kMaxLineLength || end + kReach > size_) return Walk::kStopped;
        taken = TakeLongLine(length);
        if (taken == Taken::kRefused) return Walk::kStopped;
      }
      const std::size_t next = end + 1 + ((ends_[word].cr_lf >> bit) & 1);
      if (taken == Taken::kRoomFull) {
        result_.consumed = next;
        return Walk::kRoomFull;
      }
      at_ = next;
    }
  }
  return Walk::kNextWindow;
}

template <class Isa>
typename LineWalker<Isa>::Taken LineWalker<Isa>::TakeLine(std::size_t length) {
  const std::uint64_t in_line = LowBits(length);
  const LineMasks masks = Isa::FindBlanksAndCommas(piece_ + at_);
  const std::uint64_t blanks = masks.blanks & in_line;
  const std::uint64_t not_blank = ~blanks & in_line;
  if (not_blank == 0) return TakeBlankLine();
  block_start_ = kept_ == 0 ? at_ : block_start_;
  if (kept_ < kMaxLabelLines) Keep(piece_ + at_, not_blank, blanks, masks.commas & in_line);
  return Taken::kTaken;
}

template <class Isa>
typename LineWalker<Isa>::Taken LineWalker<Isa>::TakeBlankLine() {
  if (kept_ == 0) return Taken::kTaken;
  CompleteBlock();
  return ++result_.records < room_ ? Taken::kTaken : Taken::kRoomFull;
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
    kept = {line + first, static_cast<std::size_t>(last - first + 1), blanks >> first, line + first,
            0};
  } else {
    kept = Isa::Compress(open_->text[kept_], line, trimmed & ~dropped, blanks);
  }
  ++kept_;
}

template <class Isa>
typename LineWalker<Isa>::Taken LineWalker<Isa>::TakeLongLine(std::size_t length) {
  const std::uint8_t* const line = piece_ + at_;
  if (kept_ == kMaxLabelLines) return IsBlank(line, length) ? TakeBlankLine() : Taken::kTaken;
  KeptLine& kept = open_->lines[kept_];
  if (!KeepLong(line, length, kept, open_->text[kept_])) return TakeBlankLine();
  // The filler reads a long line's last blank, and the state in front of
  // it, from its last 64 bytes.
  if (kept.tail_from > 0 && (kept.blanks >> (kStateNameWidth + 1)) == 0) return Taken::kRefused;
  block_start_ = kept_ == 0 ? at_ : block_start_;
  ++kept_;
  return Taken::kTaken;
}

template <class Isa>
bool LineWalker<Isa>::IsBlank(const std::uint8_t* line, std::size_t length) {
  for (std::size_t from = 0; from < length; from += 64) {
    const std::uint64_t in_line = InLine(length - from);
    if ((~Isa::FindBlanksAndCommas(line + from).blanks & in_line) != 0) return false;
  }
  return true;
}

template <class Isa>
bool LineWalker<Isa>::KeepLong(const std::uint8_t* line, std::size_t length, KeptLine& kept,
                               std::uint8_t* text) {
  NormalisingCarry carry;
  std::size_t written = 0;      // the bytes at `text`
  std::size_t left_out = 0;     // the bytes of the line's text left out between front and back
  std::size_t text_length = 0;  // up to the last byte that is not blank
  std::size_t kept_blanks = 0;
  for (std::size_t from = 0; from < length; from += 64) {
    const std::uint64_t in_line = InLine(length - from);
    const LineMasks masks = Isa::FindBlanksAndCommas(line + from);
    const std::uint64_t blanks = masks.blanks & in_line;
    const std::uint64_t keep = KeptOfWord(blanks, masks.commas & in_line, in_line, carry);
    if (written + kKeptLineReserve > kKeptLineRoom) {
      std::memcpy(text + kKeptFront, text + written - kKeptBack, kKeptBack);
      left_out += written - kKeptFront - kKeptBack;
      written = kKeptFront + kKeptBack;
    }
    const std::uint64_t not_blank = ~blanks & in_line;
    if (not_blank != 0) {
      text_length = left_out + written +
                    static_cast<std::size_t>(__builtin_popcountll(KeptThrough(keep, not_blank)));
    }
    kept_blanks += static_cast<std::size_t>(__builtin_popcountll(keep & blanks));
    written += Isa::Compress(text + written, line + from, keep, blanks).length;
  }
  if (!carry.in_text) return false;
  // Of the bytes kept behind the text, the one blank that a word may keep.
  const bool blank_behind = left_out + written > text_length;
  if (text_length <= kLongestShortLine) {
    kept = {text, text_length, Isa::FindBlanksAndCommas(text).blanks & LowBits(text_length), text,
            0};
  } else if (kept_blanks == std::size_t{blank_behind}) {
    kept = {text, text_length, 0, text, 0};
  } else {
    const std::size_t tail_from = text_length - 64;
    const std::uint8_t* const tail = text + (tail_from - left_out);
    kept = {text, text_length, Isa::FindBlanksAndCommas(tail).blanks, tail, tail_from};
  }
  return true;
}

}  // namespace
}  // namespace pvx

#endif  // PVX_IMPORTER_KERNELS_SHORT_BLOCK_WALKER_H_
