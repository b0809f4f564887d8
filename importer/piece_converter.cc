#include "importer/piece_converter.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "common/contact_record.h"
#include "importer/label_importer.h"
#include "importer/line_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pvx {
namespace {

// The first byte from `p` on, before `end`, that ends or changes a line: a
// NUL, LF, CR or Ctrl-Z; `end` when there is none.
const std::uint8_t* FindSpecial(const std::uint8_t* p, const std::uint8_t* const end) {
#if defined(__SSE2__)
  const __m128i nul = _mm_setzero_si128();
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  const __m128i ctrl_z = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, lf)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, ctrl_z)));
    if (const int marks = _mm_movemask_epi8(special); marks != 0) {
      return p + std::countr_zero(static_cast<unsigned>(marks));
    }
  }
#endif
  return p + FindLineSpecial({p, end});
}

// A line that ends within the 64 bytes it begins with, as bit masks: bit i
// stands for byte i of the line.
struct ShortLine {
  std::size_t length = 0;  // the bytes before its line end
  std::uint64_t blanks = 0;
  std::uint64_t commas = 0;
};

// The bytes from the start of a line that must be readable to classify it at once.
constexpr std::ptrdiff_t kShortLineReach = 64 + 16;

// Classifies the 64 bytes from `p`, which must all be readable; false when no
// line end (CR, LF or Ctrl-Z) stands among them, or a NUL stands before it.
bool ClassifyShortLine(const std::uint8_t* p, ShortLine& line) {
#if defined(__SSE2__)
  const __m128i nul = _mm_setzero_si128();
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  const __m128i ctrl_z = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i comma = _mm_set1_epi8(',');
  std::uint64_t specials = 0;
  std::uint64_t blanks = 0;
  std::uint64_t commas = 0;
  const auto marks = [](__m128i equal) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(equal)));
  };
  for (int at = 0; at < 64; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    specials |=
        marks(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, lf)),
                           _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, ctrl_z))))
        << at;
    blanks |= marks(_mm_cmpeq_epi8(bytes, blank)) << at;
    commas |= marks(_mm_cmpeq_epi8(bytes, comma)) << at;
  }
  if (specials == 0) return false;
  line.length = static_cast<std::size_t>(std::countr_zero(specials));
  if (p[line.length] == kNul) return false;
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

std::uint64_t NotBlank(const ShortLine& line) {
  return ~line.blanks & ((std::uint64_t{1} << line.length) - 1);
}

// Stores the line from `p` that `line` describes, which is not blank, into
// `slot`, trimmed and as NormaliseLine() leaves it; kShortLineReach bytes
// from `p` on must be readable.
void StoreShortLine(std::string& slot, const std::uint8_t* p, const ShortLine& line) {
  const std::uint64_t not_blank = NotBlank(line);
  const int first = std::countr_zero(not_blank);
  const int last = 63 - std::countl_zero(not_blank);
  const std::uint64_t trimmed = (~std::uint64_t{0} << first) & (~std::uint64_t{0} >> (63 - last));
  const std::uint64_t blanks = line.blanks & trimmed;
  const std::uint64_t commas = line.commas & trimmed;
  if ((commas | (blanks & (blanks >> 1))) == 0) {
    slot.assign(reinterpret_cast<const char*>(p) + first,
                static_cast<std::size_t>(last - first + 1));
    return;
  }
  // A blank is dropped when the byte before it, passing over commas, is a
  // blank: the last byte kept before it is then a blank already.
  std::uint64_t blank_before = blanks << 1;
  for (;;) {
    const std::uint64_t spread = (blanks << 1) | ((commas << 1) & (blank_before << 1));
    if (spread == blank_before) break;
    blank_before = spread;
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
  for (std::uint64_t dropped = commas | (blanks & blank_before); dropped != 0;
       dropped &= dropped - 1) {
    const std::size_t at = static_cast<std::size_t>(std::countr_zero(dropped));
    copy_run(at);
    from = at + 1;
  }
  copy_run(static_cast<std::size_t>(last) + 1);
  slot.assign(normalised, written);
}

}  // namespace

PieceConverter::PieceConverter(const StateTable& states) : states_(states) {}

PieceResult PieceConverter::Convert(std::span<const std::uint8_t> piece,
                                    std::span<std::uint8_t> records) {
  PieceResult result;
  const std::size_t room = records.size() / kRecordSize;
  const std::uint8_t* const begin = piece.data();
  const std::uint8_t* const end = begin + piece.size();
  const std::uint8_t* p = begin;
  int line_no = 1;  // the slot (counted from 1) for the next kept line; stays at 11 when full
  bool in_block = false;

  // A Ctrl-Z at the start of a line ends the input before it.
  while (p < end && *p != kCtrlZ) {
    // The slot the line goes to when it is kept; null once the block has all it keeps.
    std::string* const slot = line_no <= kMaxLabelLines
                                  ? &block_.LabelLines[static_cast<std::size_t>(line_no - 1)]
                                  : nullptr;
    bool blank;
    const std::uint8_t* line_end;
    ShortLine short_line;
    if (end - p >= kShortLineReach && ClassifyShortLine(p, short_line)) {
      line_end = p + short_line.length;
      blank = NotBlank(short_line) == 0;
      if (!blank && slot) StoreShortLine(*slot, p, short_line);
    } else {
      line_end = FindSpecial(p, end);
      std::string_view line;
      if (line_end < end && *line_end == kNul) {
        // NULs are dropped wherever they stand.
        gathered_.clear();
        for (const std::uint8_t* run = p;;) {
          if (static_cast<std::size_t>(line_end - run) > kMaxLineLength - gathered_.size()) {
            result.line_too_long = true;
            return result;
          }
          gathered_.append(reinterpret_cast<const char*>(run), line_end - run);
          if (line_end == end || *line_end != kNul) break;
          run = line_end + 1;
          line_end = FindSpecial(run, end);
        }
        line = gathered_;
      } else {
        if (static_cast<std::size_t>(line_end - p) > kMaxLineLength) {
          result.line_too_long = true;
          return result;
        }
        line = std::string_view(reinterpret_cast<const char*>(p), line_end - p);
      }
      line = TrimBlanks(line);
      blank = line.empty();
      if (!blank && slot) StoreNormalisedLine(*slot, line);
    }
    p = line_end;
    if (p < end) {
      const std::uint8_t byte = *p++;
      if (byte == kCtrlZ) {
        result.ended = true;
      } else if (byte == kCr && p < end && *p == kLf) {
        ++p;
      }
    }

    if (!blank) {
      in_block = true;
      if (slot) ++line_no;
    } else {
      const bool block_done = in_block;
      block_.LineCount = line_no - 1;
      line_no = 1;
      in_block = false;
      if (block_done) {
        block_.ErrorCode = kErrorNone;
        BuildRecord(block_, states_);
        std::memcpy(records.data() + result.records * kRecordSize, block_.NewRecord.data(),
                    kRecordSize);
        ++result.records;
        if (result.records == room && !result.ended) break;
      }
    }
    if (result.ended) break;
  }
  if (p < end && *p == kCtrlZ) result.ended = true;
  result.consumed = static_cast<std::size_t>(p - begin);
  return result;
}

}  // namespace pvx
