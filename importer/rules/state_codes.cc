#include "importer/rules/state_codes.h"

#include <cstddef>

#include "importer/rules/state_table.h"

namespace pvx {
namespace {

// The codes back to back, made from data/states.txt at build time.
constexpr std::string_view kUsStateCodes =
#include "importer/rules/state_codes.inc"
    ;
static_assert(kUsStateCodes.size() % kStateAbbrevWidth == 0);

}  // namespace

bool IsUsStateCode(std::string_view code) {
  if (code.size() != kStateAbbrevWidth) return false;
  for (std::size_t at = 0; at < kUsStateCodes.size(); at += kStateAbbrevWidth) {
    if (kUsStateCodes.substr(at, kStateAbbrevWidth) == code) return true;
  }
  return false;
}

}  // namespace pvx
