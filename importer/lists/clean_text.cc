#include "importer/lists/clean_text.h"

#include <cstdint>
#include <cstring>

#include "formats/column_parts.h"

namespace pvx {
namespace {

bool IsControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// Whether any of the eight bytes of `word` is below 0x20 or is 0x7F; a tab
// also counts, for the caller to look at byte by byte.
bool MayHoldControl(std::uint64_t word) {
  const std::uint64_t below_blank = (word - kOnes * 0x20) & ~word;
  const std::uint64_t del = word ^ (kOnes * 0x7F);
  const std::uint64_t is_del = (del - kOnes) & ~del;
  return ((below_blank | is_del) & kHighBits) != 0;
}

bool HoldsControl(std::string_view text) {
  std::size_t at = 0;
  for (; at + sizeof(std::uint64_t) <= text.size(); at += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    if (!MayHoldControl(word)) continue;
    for (std::size_t byte = at; byte < at + sizeof word; ++byte) {
      if (IsControl(static_cast<unsigned char>(text[byte]))) return true;
    }
  }
  for (; at < text.size(); ++at) {
    if (IsControl(static_cast<unsigned char>(text[at]))) return true;
  }
  return false;
}

}  // namespace

CleanedText CleanText(std::string_view given, std::string& scratch) {
  if (!HoldsControl(given)) return {WithoutTrailingBlanks(given)};
  return CleanTextPlain(given, scratch);
}

CleanedText CleanTextPlain(std::string_view given, std::string& scratch) {
  CleanedText cleaned;
  scratch.clear();
  for (std::size_t at = 0; at < given.size(); ++at) {
    const char c = given[at];
    if (c == '\r' || c == '\n') {
      // A CR LF is one line end.
      if (c == '\r' && at + 1 < given.size() && given[at + 1] == '\n') ++at;
      scratch += ' ';
      cleaned.line_end = true;
    } else if (IsControl(static_cast<unsigned char>(c))) {
      cleaned.control = true;
    } else {
      scratch += c;
    }
  }
  cleaned.text = WithoutTrailingBlanks(scratch);
  return cleaned;
}

}  // namespace pvx
