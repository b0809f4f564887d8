#include "importer/rules/marker_tally.h"

namespace pvx {

std::uint64_t MarkerTally::marked() const {
  std::uint64_t marked = 0;
  for (const std::uint64_t count : marked_) marked += count;
  return marked;
}

std::string MarkerTally::EachMarker() const {
  std::string each;
  for (std::size_t code = 0; code < marked_.size(); ++code) {
    if (marked_[code] == 0) continue;
    if (!each.empty()) each += ", ";
    const ErrorMarker marker = MarkerOf(static_cast<int>(code));
    each.append(marker.text, marker.length);
    each += ' ';
    each += std::to_string(marked_[code]);
  }
  return each;
}

}  // namespace pvx
