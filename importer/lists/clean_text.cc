#include "importer/lists/clean_text.h"

#include <cstdint>
#include <cstring>

#include "formats/column_parts.h"

namespace pvx {
namespace {

// A Ctrl-Z, which ends a label file.
constexpr char kEndOfText = 0x1A;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsDropped(char c) { return c == '\0' || c == kEndOfText; }
bool IsMended(char c) { return IsLineEnd(c) || IsDropped(c); }

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// Whether any of the eight bytes of `word` is below a blank, as every byte
// to mend is, for the caller to look at byte by byte.
bool MayHoldMended(std::uint64_t word) { return ((word - kOnes * 0x20) & ~word & kHighBits) != 0; }

bool HoldsMended(std::string_view text) {
  std::size_t at = 0;
  for (; at + sizeof(std::uint64_t) <= text.size(); at += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    if (!MayHoldMended(word)) continue;
    for (std::size_t byte = at; byte < at + sizeof word; ++byte) {
      if (IsMended(text[byte])) return true;
    }
  }
  for (; at < text.size(); ++at) {
    if (IsMended(text[at])) return true;
  }
  return false;
}

}  // namespace

CleanedText CleanText(std::string_view given, std::string& scratch) {
  if (!HoldsMended(given)) return {WithoutTrailingBlanks(given)};
  return CleanTextPlain(given, scratch);
}

CleanedText CleanTextPlain(std::string_view given, std::string& scratch) {
  CleanedText cleaned;
  scratch.clear();
  for (std::size_t at = 0; at < given.size(); ++at) {
    const char c = given[at];
    if (IsLineEnd(c)) {
      // A CR LF is one line end.
      if (c == '\r' && at + 1 < given.size() && given[at + 1] == '\n') ++at;
      scratch += ' ';
      cleaned.line_end = true;
    } else if (IsDropped(c)) {
      cleaned.dropped = true;
    } else {
      scratch += c;
    }
  }
  cleaned.text = WithoutTrailingBlanks(scratch);
  return cleaned;
}

}  // namespace pvx
