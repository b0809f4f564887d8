#include "importer/rules/zip_prefixes.h"

#include <array>
#include <cstddef>

#include "importer/rules/state_table.h"

namespace pvx {
namespace {

// The pairs back to back, each three digits and a state code, made from
// data/zip_prefixes.txt at build time.
constexpr std::string_view kPrefixPairs =
#include "importer/rules/zip_prefixes.inc"
    ;
constexpr std::size_t kPrefixDigits = 3;
constexpr std::size_t kPairSize = kPrefixDigits + kStateAbbrevWidth;
static_assert(kPrefixPairs.size() % kPairSize == 0);

constexpr std::size_t kPrefixes = 1000;
// The most state codes one prefix has: five, the Pacific islands' 969.
constexpr std::size_t kMostCodes = 6;

struct CodesOfPrefix {
  std::array<char, kMostCodes * kStateAbbrevWidth> codes{};
  std::size_t size = 0;  // bytes used of `codes`
};

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The codes of each prefix, by its value, so that a ZIP code is looked up at once.
constexpr std::array<CodesOfPrefix, kPrefixes> kCodesOfPrefix = [] {
  std::array<CodesOfPrefix, kPrefixes> table{};
  for (std::size_t at = 0; at < kPrefixPairs.size(); at += kPairSize) {
    std::size_t prefix = 0;
    for (std::size_t i = 0; i < kPrefixDigits; ++i) {
      // The generator takes digits only; a slip here stops the build.
      if (!IsDigit(kPrefixPairs[at + i])) throw "a ZIP code prefix that is not three digits";
      prefix = prefix * 10 + static_cast<std::size_t>(kPrefixPairs[at + i] - '0');
    }
    CodesOfPrefix& entry = table[prefix];
    if (entry.size == entry.codes.size()) throw "a ZIP code prefix of too many state codes";
    entry.codes[entry.size++] = kPrefixPairs[at + kPrefixDigits];
    entry.codes[entry.size++] = kPrefixPairs[at + kPrefixDigits + 1];
  }
  return table;
}();

}  // namespace

std::string_view StateCodesOfZipPrefix(std::string_view prefix) {
  if (prefix.size() != kPrefixDigits || !IsDigit(prefix[0]) || !IsDigit(prefix[1]) ||
      !IsDigit(prefix[2])) {
    return {};
  }
  const std::size_t value = static_cast<std::size_t>(prefix[0] - '0') * 100 +
                            static_cast<std::size_t>(prefix[1] - '0') * 10 +
                            static_cast<std::size_t>(prefix[2] - '0');
  const CodesOfPrefix& entry = kCodesOfPrefix[value];
  return {entry.codes.data(), entry.size};
}

}  // namespace pvx
