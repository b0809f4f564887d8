#include "importer/rules/state_codes.h"

#include <array>
#include <cstddef>

#include "importer/rules/state_table.h"

namespace pvx {
namespace {

// The codes back to back, made from data/states.txt at build time.
constexpr std::string_view kUsStateCodes =
#include "importer/rules/state_codes.inc"
    ;
static_assert(kUsStateCodes.size() % kStateAbbrevWidth == 0);

constexpr std::size_t kLetters = 26;

constexpr bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

// Whether each pair of capitals is a code, by (first - 'A') * 26 + (second - 'A'),
// so that the report looks a state up at once for every label.
constexpr std::array<bool, kLetters* kLetters> kIsCode = [] {
  std::array<bool, kLetters * kLetters> is_code{};
  for (std::size_t at = 0; at < kUsStateCodes.size(); at += kStateAbbrevWidth) {
    const char first = kUsStateCodes[at];
    const char second = kUsStateCodes[at + 1];
    // The generator takes capitals only; a slip here stops the build.
    if (!IsCapital(first) || !IsCapital(second)) throw "a state code that is not two capitals";
    is_code[static_cast<std::size_t>(first - 'A') * kLetters +
            static_cast<std::size_t>(second - 'A')] = true;
  }
  return is_code;
}();

}  // namespace

bool IsUsStateCode(std::string_view code) {
  if (code.size() != kStateAbbrevWidth || !IsCapital(code[0]) || !IsCapital(code[1])) return false;
  return kIsCode[static_cast<std::size_t>(code[0] - 'A') * kLetters +
                 static_cast<std::size_t>(code[1] - 'A')];
}

}  // namespace pvx
