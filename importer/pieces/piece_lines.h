// The fast line reader: the lines of a piece of a label text (rules/label_text.h)
// that is held whole in memory, found where they lie.
//
// A line that ends within the 64 bytes it begins with is classified at once
// into bit masks of its line end, blanks and commas, and trimmed and
// normalised from them only when it is stored; other lines are searched 16
// bytes at a time. The end of the piece is the end of the input.
//
// The path of the short lines is inline here, so that the compiler makes one
// loop of it and the block loop of ConvertPiece(), with no call per line.
#ifndef PVX_IMPORTER_PIECES_PIECE_LINES_H_
#define PVX_IMPORTER_PIECES_PIECE_LINES_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "importer/rules/field_rules.h"
#include "importer/rules/label_fields.h"
#include "importer/rules/label_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pvx {

// A line that ends within its first 64 bytes and holds no NUL before its
// end, as bit masks: bit i stands for byte i of the line.
struct ShortLine {
  std::size_t length = 0;  // the bytes before its line end
  std::uint64_t blanks = 0;
  std::uint64_t commas = 0;
};

// A line of a piece found by its masks, not yet copied.
class ShortPieceLine {
 public:
  // `start` is the line's first byte in the piece, which is readable for
  // kShortLineReach bytes from there.
  ShortPieceLine(const std::uint8_t* start, const ShortLine& line) : start_(start), line_(line) {}

  bool blank() const;
  // Stores the line, which is not blank, into `slot`, trimmed and as
  // NormaliseLine() leaves it.
  void StoreNormalised(std::string& slot) const;
  // The line, which is not blank, trimmed.
  std::string_view trimmed() const;

 private:
  const std::uint8_t* start_;
  ShortLine line_;
};

// Any other line of a piece: its bytes without NULs, trimmed.
class LongPieceLine {
 public:
  explicit LongPieceLine(std::string_view trimmed) : trimmed_(trimmed) {}

  bool blank() const { return trimmed_.empty(); }
  void StoreNormalised(std::string& slot) const { StoreNormalisedLine(slot, trimmed_); }
  std::string_view trimmed() const { return trimmed_; }

 private:
  std::string_view trimmed_;
};

class PieceLines {
 public:
  // `piece` begins at a line start and must outlive this object.
  explicit PieceLines(std::span<const std::uint8_t> piece);

  // Makes the end test (no byte left, the next byte is Ctrl-Z, or a Ctrl-Z
  // was met before) and, when the input goes on, finds the next line, calls
  // `take(line)` with it and takes its line end. The line is a
  // ShortPieceLine or a LongPieceLine, two types so that neither carries the
  // other's fields through the loop; both have blank() and StoreNormalised().
  // Returns kLine, or kEnd or kTooLong without calling `take`.
  template <typename Take>
  LineStatus Next(Take&& take);

  // The bytes taken: the lines found and their line ends.
  std::size_t consumed() const { return static_cast<std::size_t>(at_ - begin_); }

  // Whether a Ctrl-Z ends the input: one was met, or it is the next byte.
  bool ended_by_ctrl_z() const;

 private:
  // A line found the long way: its bytes without NULs, trimmed, and where
  // its line end begins; `end` is null when the line is too long.
  struct LongLine {
    const std::uint8_t* end;
    std::string_view trimmed;
  };
  LongLine FindLongLine();

  // Moves on past the line end that begins at `line_end`.
  void TakeLineEnd(const std::uint8_t* line_end);

  const std::uint8_t* const begin_;
  const std::uint8_t* end_;  // the piece's end, or right after the Ctrl-Z that ended the input
  const std::uint8_t* at_;   // the next line's first byte
  bool met_ctrl_z_ = false;
  std::string gathered_;  // a line that holds NULs, without them
};

namespace piece_lines_internal {

#if defined(__SSE2__)
// The bytes of `bytes` that end or change a line (NUL, LF, CR or Ctrl-Z), as
// a mask of 16 bits: bit i for byte i.
inline unsigned LineSpecials(__m128i bytes) {
  const auto equal = [bytes](std::uint8_t byte) {
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(byte)));
  };
  const __m128i special =
      _mm_or_si128(_mm_or_si128(equal(kNul), equal(kLf)), _mm_or_si128(equal(kCr), equal(kCtrlZ)));
  return static_cast<unsigned>(_mm_movemask_epi8(special));
}
#endif

// The bytes from the start of a line that must be readable to classify it at
// once: its 64 bytes, and 16 more that storing it may read.
inline constexpr std::ptrdiff_t kShortLineReach = 64 + 16;

// Classifies the 64 bytes from `p`, which must all be readable; false when
// no line end (CR, LF or Ctrl-Z) stands among them, or a NUL stands before it.
inline bool ClassifyShortLine(const std::uint8_t* p, ShortLine& line) {
#if defined(__SSE2__)
  const auto marks = [](__m128i equal) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(equal)));
  };
  const __m128i blank = _mm_set1_epi8(kBlank);
  const __m128i comma = _mm_set1_epi8(',');
  std::uint64_t specials = 0;
  std::uint64_t blanks = 0;
  std::uint64_t commas = 0;
  for (int at = 0; at < 64; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    specials |= std::uint64_t{LineSpecials(bytes)} << at;
    blanks |= marks(_mm_cmpeq_epi8(bytes, blank)) << at;
    commas |= marks(_mm_cmpeq_epi8(bytes, comma)) << at;
  }
  if (specials == 0) return false;
  line.length = static_cast<std::size_t>(std::countr_zero(specials));
  if (IsDropped(p[line.length])) return false;
  const std::uint64_t before_end = (std::uint64_t{1} << line.length) - 1;
  line.blanks = blanks & before_end;
  line.commas = commas & before_end;
  return true;
#else
  (void)p;
  (void)line;
  return false;
#endif
}

inline std::uint64_t NotBlank(const ShortLine& line) {
  return ~line.blanks & ((std::uint64_t{1} << line.length) - 1);
}

// The places of the first and the last byte of a line that is no blank,
// given `not_blank`, the line's bytes that are not, of which there is one at least.
struct FirstAndLast {
  int first;
  int last;
};
inline FirstAndLast FirstAndLastNotBlank(std::uint64_t not_blank) {
  return {std::countr_zero(not_blank), 63 - std::countl_zero(not_blank)};
}

// Stores the line from `p` that `line` describes, which is not blank, into
// `slot`, trimmed and as NormaliseLine() leaves it; kShortLineReach bytes
// from `p` on must be readable.
inline void StoreShortLine(std::string& slot, const std::uint8_t* p, const ShortLine& line) {
  const std::uint64_t not_blank = NotBlank(line);
  const auto [first, last] = FirstAndLastNotBlank(not_blank);
  const std::uint64_t trimmed = TrimmedBytes(not_blank);
  const std::uint64_t blanks = line.blanks & trimmed;
  const std::uint64_t commas = line.commas & trimmed;
  const std::uint64_t dropped_bytes = DroppedByNormalising(blanks, commas);
  if (dropped_bytes == 0) {
    slot.assign(reinterpret_cast<const char*>(p) + first,
                static_cast<std::size_t>(last - first + 1));
    return;
  }
  // The runs of kept bytes between the dropped ones are copied 16 bytes at a
  // time: the line's 64 bytes and 16 more may be read, and `normalised` has
  // room for the last copy to overrun.
  char normalised[64 + 16];
  std::size_t written = 0;
  std::size_t from = static_cast<std::size_t>(first);
  const auto copy_run = [&](std::size_t to) {
    for (std::size_t at = 0; at < to - from; at += 16) {
      std::memcpy(normalised + written + at, p + from + at, 16);
    }
    written += to - from;
  };
  for (std::uint64_t dropped = dropped_bytes; dropped != 0; dropped &= dropped - 1) {
    const std::size_t at = static_cast<std::size_t>(std::countr_zero(dropped));
    copy_run(at);
    from = at + 1;
  }
  copy_run(static_cast<std::size_t>(last) + 1);
  slot.assign(normalised, written);
}

}  // namespace piece_lines_internal

inline bool ShortPieceLine::blank() const { return piece_lines_internal::NotBlank(line_) == 0; }

inline void ShortPieceLine::StoreNormalised(std::string& slot) const {
  piece_lines_internal::StoreShortLine(slot, start_, line_);
}

inline std::string_view ShortPieceLine::trimmed() const {
  using namespace piece_lines_internal;
  const auto [first, last] = FirstAndLastNotBlank(NotBlank(line_));
  return {reinterpret_cast<const char*>(start_) + first,
          static_cast<std::size_t>(last - first + 1)};
}

template <typename Take>
LineStatus PieceLines::Next(Take&& take) {
  using namespace piece_lines_internal;
  if (at_ == end_ || IsInputEnd(*at_)) return LineStatus::kEnd;
  ShortLine short_line;
  if (end_ - at_ >= kShortLineReach && ClassifyShortLine(at_, short_line)) {
    take(ShortPieceLine(at_, short_line));
    TakeLineEnd(at_ + short_line.length);
  } else {
    const LongLine long_line = FindLongLine();
    if (!long_line.end) return LineStatus::kTooLong;
    take(LongPieceLine(long_line.trimmed));
    TakeLineEnd(long_line.end);
  }
  return LineStatus::kLine;
}

inline void PieceLines::TakeLineEnd(const std::uint8_t* line_end) {
  at_ = line_end;
  if (at_ == end_) return;
  const std::uint8_t stop = *at_++;
  if (IsInputEnd(stop)) {
    met_ctrl_z_ = true;
    end_ = at_;  // nothing after it is read
  } else if (at_ < end_ && JoinsLineEnd(stop, *at_)) {
    ++at_;
  }
}

}  // namespace pvx

#endif  // PVX_IMPORTER_PIECES_PIECE_LINES_H_
