// The labels of a run counted by the marker that their records carry in
// MAIL_LIST ("*1", "*2", "*3", "*5"), for the report's summary and for the
// line that tells a run without a report how many labels were marked.
#ifndef PVX_IMPORTER_RULES_MARKER_TALLY_H_
#define PVX_IMPORTER_RULES_MARKER_TALLY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/contact_record.h"
#include "importer/rules/field_rules.h"

namespace pvx {

// The error code of a marker indexes the counts, kErrorCityLine the highest.
static_assert(kErrorTooManyLines < kErrorCityLine && kErrorTooFewLines < kErrorCityLine &&
              kErrorTextCut < kErrorCityLine);

class MarkerTally {
 public:
  // Counts each of the whole records in `records` as a label, by its marker.
  // Reads one byte of a record that carries no marker, so that counting the
  // records as they are written costs next to nothing.
  void CountRecords(std::span<const std::uint8_t> records) {
    for (std::size_t at = kMailList.offset; at < records.size(); at += kRecordSize) {
      CountMarker(ErrorCodeOfMarker(records.data() + at, kMailList.width));
      ++labels_;
    }
  }
  // Counts `labels` labels more, none of them marked.
  void CountLabels(std::uint64_t labels) { labels_ += labels; }
  // Counts a label that was counted as a label already by the error code of
  // its marker (ErrorCodeOfMarker()); kErrorNone, or a code above
  // kErrorCityLine, is not counted.
  void CountMarker(int code) {
    if (code > kErrorNone && code <= kErrorCityLine) ++marked_[static_cast<std::size_t>(code)];
  }
  void Add(const MarkerTally& other) {
    labels_ += other.labels_;
    for (std::size_t i = 0; i < marked_.size(); ++i) marked_[i] += other.marked_[i];
  }

  std::uint64_t labels() const { return labels_; }
  std::uint64_t marked() const;
  // "*1 3, *2 1, *5 1": each marker that a label carries and its labels, by the error code.
  std::string EachMarker() const;
  // Calls `each(marker, labels)` for each marker that a label carries, by the error code.
  template <typename Each>
  void ForEachMarker(Each&& each) const {
    for (std::size_t code = 0; code < marked_.size(); ++code) {
      if (marked_[code] == 0) continue;
      const ErrorMarker marker = MarkerOf(static_cast<int>(code));
      each(std::string_view(marker.text, marker.length), marked_[code]);
    }
  }

 private:
  std::uint64_t labels_ = 0;
  std::array<std::uint64_t, kErrorCityLine + 1> marked_{};  // the labels by error code
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_MARKER_TALLY_H_
