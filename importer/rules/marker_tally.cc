#include "importer/rules/marker_tally.h"

namespace pvx {

std::uint64_t MarkerTally::marked() const {
  std::uint64_t marked = 0;
  for (const std::uint64_t count : marked_) marked += count;
  return marked;
}

std::string MarkerTally::EachMarker() const {
  std::string each;
  ForEachMarker([&each](std::string_view marker, std::uint64_t labels) {
    if (!each.empty()) each += ", ";
    each.append(marker);
    each += ' ';
    each += std::to_string(labels);
  });
  return each;
}

}  // namespace pvx
