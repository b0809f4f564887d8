#include "formats/vcard/vcard_line_scan.h"

#include <algorithm>
#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pvx {
namespace vcard_line_scan_internal {

constexpr std::size_t kBlock = 64;

bool IsBeginOrEnd(std::uint8_t c) { return (c | 0x20) == 'b' || (c | 0x20) == 'e'; }

BlockMarks MarkBytes(std::span<const std::uint8_t> bytes) {
  BlockMarks marks;
  for (std::size_t i = 0; i < std::min(bytes.size(), kBlock); ++i) {
    const std::uint8_t c = bytes[i];
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (c == '\n') marks.newlines |= bit;
    if (c == '"' || c == '=' || (c == '.' && i + 1 < bytes.size() && IsBeginOrEnd(bytes[i + 1]))) {
      marks.unsure |= bit;
    }
  }
  return marks;
}

BlockMarks MarkBlock(const std::uint8_t* block) {
#if defined(__SSE2__)
  BlockMarks marks;
  const auto load = [](const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  const auto is = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
  for (std::size_t at = 0; at < kBlock; at += 16) {
    const __m128i bytes = load(block + at);
    const __m128i next = _mm_or_si128(load(block + at + 1), _mm_set1_epi8(0x20));
    const __m128i unsure =
        _mm_or_si128(_mm_or_si128(is(bytes, '"'), is(bytes, '=')),
                     _mm_and_si128(is(bytes, '.'), _mm_or_si128(is(next, 'b'), is(next, 'e'))));
    const auto bits = [at](__m128i equal) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(equal))} << at;
    };
    marks.newlines |= bits(is(bytes, '\n'));
    marks.unsure |= bits(unsure);
  }
  return marks;
#else
  return MarkBytes(std::span(block, kBlock + 1));
#endif
}

}  // namespace vcard_line_scan_internal

namespace {

using vcard_line_scan_internal::BlockMarks;
using vcard_line_scan_internal::kBlock;

// What the first byte of a line tells of it.
enum class Lead : std::uint8_t { kPlain, kBlank, kOther };

constexpr std::array<Lead, 256> kLeads = [] {
  std::array<Lead, 256> leads{};
  for (const char c : {' ', '\t'}) leads[static_cast<std::uint8_t>(c)] = Lead::kBlank;
  for (const char c : {'B', 'b', 'E', 'e', '\r', '\n'}) {
    leads[static_cast<std::uint8_t>(c)] = Lead::kOther;
  }
  return leads;
}();

}  // namespace

std::size_t SkipPlainCardLines(std::span<const std::uint8_t> bytes, std::size_t from,
                               std::size_t longest, std::uint64_t& lines) {
  if (from >= bytes.size() || kLeads[bytes[from]] != Lead::kPlain) return from;
  std::size_t line_start = from;
  for (std::size_t at = from; at < bytes.size(); at += kBlock) {
    const BlockMarks marks = bytes.size() - at > kBlock
                                 ? vcard_line_scan_internal::MarkBlock(&bytes[at])
                                 : vcard_line_scan_internal::MarkBytes(bytes.subspan(at));
    // The marks in the order of the bytes: what is unsure ends the pass in
    // the line it stands in, a line end passes that line when it is plain.
    for (std::uint64_t events = marks.newlines | marks.unsure; events != 0; events &= events - 1) {
      const std::uint64_t bit = events & -events;
      if ((marks.unsure & bit) != 0) return line_start;
      const std::size_t newline = at + static_cast<std::size_t>(std::countr_zero(bit));
      if (newline + 1 >= bytes.size() || newline - line_start > longest) return line_start;
      const Lead next = kLeads[bytes[newline + 1]];
      if (next == Lead::kBlank) return line_start;
      ++lines;
      line_start = newline + 1;
      if (next == Lead::kOther) return line_start;
    }
  }
  return line_start;
}

}  // namespace pvx
