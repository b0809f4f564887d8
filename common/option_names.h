// The names an option's value is chosen by (a format, a sheet, an order):
// taken in any case, and listed for --help and refusals.
#ifndef PVX_COMMON_OPTION_NAMES_H_
#define PVX_COMMON_OPTION_NAMES_H_

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <string_view>

namespace pvx {

// Whether `given` is `name`, ASCII letters in any case.
inline bool IsNameInAnyCase(std::string_view given, std::string_view name) {
  return std::ranges::equal(given, name, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

// The names of `entries`, `name_of` each, parted by ", ": "none, zip, name".
template <class Entries, class NameOf = std::identity>
std::string JoinedNames(const Entries& entries, NameOf name_of = {}) {
  std::string joined;
  for (const auto& entry : entries) {
    if (!joined.empty()) joined += ", ";
    joined += std::invoke(name_of, entry);
  }
  return joined;
}

}  // namespace pvx

#endif  // PVX_COMMON_OPTION_NAMES_H_
