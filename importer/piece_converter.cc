#include "importer/piece_converter.h"

#include <cstring>
#include <string_view>

#include "common/contact_record.h"
#include "importer/byte_scan.h"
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
#else
  for (; end - p >= static_cast<std::ptrdiff_t>(kWordBytes); p += kWordBytes) {
    const std::uint64_t word = LoadWord(p);
    const std::uint64_t marks = BytesEqual(word, kNul) | BytesEqual(word, kLf) |
                                BytesEqual(word, kCr) | BytesEqual(word, kCtrlZ);
    if (marks != 0) return p + FirstMarkedByte(marks);
  }
#endif
  while (p < end && *p != kNul && *p != kLf && *p != kCr && *p != kCtrlZ) ++p;
  return p;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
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
    const std::uint8_t* line_end = FindSpecial(p, end);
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
    p = line_end;
    if (p < end) {
      const std::uint8_t byte = *p++;
      if (byte == kCtrlZ) {
        result.ended = true;
      } else if (byte == kCr && p < end && *p == kLf) {
        ++p;
      }
    }

    line = Trimmed(line);
    if (!line.empty()) {
      in_block = true;
      if (line_no <= kMaxLabelLines) {
        StoreNormalisedLine(block_.LabelLines[static_cast<std::size_t>(line_no - 1)], line);
        ++line_no;
      }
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
