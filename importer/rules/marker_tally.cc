#include "importer/rules/marker_tally.h"

namespace pvx {

std::uint64_t MarkerTally::marked() const {
  std::uint64_t marked = 0;
  for (const std::uint64_t count : marked_) marked += count;
  return marked;
}

std::string MarkerTally::EachMarker() const {
  std::string each;
  for (std::size_t digit = 0; digit < marked_.size(); ++digit) {
    if (marked_[digit] == 0) continue;
    if (!each.empty()) each += ", ";
    each += '*';
    each += static_cast<char>('0' + digit);
    each += ' ';
    each += std::to_string(marked_[digit]);
  }
  return each;
}

}  // namespace pvx
