/*
 * Finds the end of a line that the inline masks could not classify, and gives its text without
 * NULs, trimmed. The text lies in the piece itself or, when a NUL had to go, in `gathered_`, so it
 * holds only until the next such line.
 */
#include "importer/pieces/piece_lines.h"

namespace pvx {
namespace {

// The first byte from `p` on, before `end`, that ends or changes a line;
// `end` when there is none.
const std::uint8_t* FindSpecial(const std::uint8_t* p, const std::uint8_t* const end) {
#if defined(__SSE2__)
  // Fewer than 16 bytes are left to FindLineSpecial(), so no load reads past `end`.
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (const unsigned marks = piece_lines_internal::LineSpecials(bytes); marks != 0) {
      return p + std::countr_zero(marks);
    }
  }
#endif
  return p + FindLineSpecial({p, end});
}

}  // namespace

PieceLines::PieceLines(std::span<const std::uint8_t> piece)
    : begin_(piece.data()), end_(piece.data() + piece.size()), at_(begin_) {}

bool PieceLines::ended_by_ctrl_z() const { return met_ctrl_z_ || (at_ < end_ && IsInputEnd(*at_)); }

PieceLines::LongLine PieceLines::FindLongLine() {
  const std::uint8_t* line_end = FindSpecial(at_, end_);
  std::string_view text(reinterpret_cast<const char*>(at_), line_end - at_);
  if (line_end < end_ && IsDropped(*line_end)) {
    // NULs are dropped wherever they stand.
    gathered_.clear();
    for (const std::uint8_t* run = at_;;) {
      // NULs do not count towards the bound, but blanks trimmed later do. `gathered_` never
      // outgrows it, so the subtraction cannot wrap.
      if (static_cast<std::size_t>(line_end - run) > kMaxLineLength - gathered_.size()) {
        return {nullptr, {}};
      }
      gathered_.append(reinterpret_cast<const char*>(run), line_end - run);
      // A NUL in the piece's last byte leaves an empty run that stops here.
      if (line_end == end_ || !IsDropped(*line_end)) break;
      run = line_end + 1;
      line_end = FindSpecial(run, end_);
    }
    text = gathered_;
  } else if (text.size() > kMaxLineLength) {
    return {nullptr, {}};
  }
  return {line_end, TrimBlanks(text)};
}

}  // namespace pvx
