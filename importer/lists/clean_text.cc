#include "importer/lists/clean_text.h"

#include <cstdint>
#include <span>

#include "formats/column_parts.h"
#include "importer/rules/label_text.h"

namespace pvx {
namespace {

std::uint8_t Byte(char c) { return static_cast<std::uint8_t>(c); }

}  // namespace

CleanedText CleanText(std::string_view given, std::string& scratch) {
  // The bytes to mend are those that end or change a label line.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(given.data()),
                                            given.size());
  if (FindLineSpecial(bytes) == bytes.size()) return {WithoutTrailingBlanks(given)};
  return CleanTextPlain(given, scratch);
}

CleanedText CleanTextPlain(std::string_view given, std::string& scratch) {
  CleanedText cleaned;
  scratch.clear();
  for (std::size_t at = 0; at < given.size(); ++at) {
    const char c = given[at];
    if (IsLineEnd(Byte(c))) {
      // A CR LF is one line end.
      if (c == '\r' && at + 1 < given.size() && given[at + 1] == '\n') ++at;
      scratch += ' ';
      cleaned.line_end = true;
    } else if (IsDropped(Byte(c)) || IsInputEnd(Byte(c))) {
      cleaned.dropped = true;
    } else {
      scratch += c;
    }
  }
  cleaned.text = WithoutTrailingBlanks(scratch);
  return cleaned;
}

}  // namespace pvx
