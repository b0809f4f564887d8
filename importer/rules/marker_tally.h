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

#include "common/contact_record.h"
#include "importer/rules/label_fields.h"

namespace pvx {

// Every marker is an asterisk and one digit, so the digit indexes the counts.
static_assert(kErrorTooManyLines < 10 && kErrorTooFewLines < 10 && kErrorTextCut < 10 &&
              kErrorCityLine < 10);

class MarkerTally {
 public:
  // Counts each of the whole records in `records` as a label, by its marker.
  // Reads one byte of a record that carries no marker, so that counting the
  // records as they are written costs next to nothing.
  void CountRecords(std::span<const std::uint8_t> records) {
    for (std::size_t at = kMailList.offset; at < records.size(); at += kRecordSize) {
      if (records[at] == '*') CountMarker(static_cast<char>(records[at + 1]));
      ++labels_;
    }
  }
  // Counts `labels` labels more, none of them marked.
  void CountLabels(std::uint64_t labels) { labels_ += labels; }
  // Counts a label marked "*`digit`" that was counted as a label already.
  void CountMarker(char digit) {
    if (digit >= '0' && digit <= '9') ++marked_[static_cast<std::size_t>(digit - '0')];
  }
  void Add(const MarkerTally& other) {
    labels_ += other.labels_;
    for (std::size_t i = 0; i < marked_.size(); ++i) marked_[i] += other.marked_[i];
  }

  std::uint64_t labels() const { return labels_; }
  std::uint64_t marked() const;
  // "*1 3, *2 1, *5 1": each marker that a label carries and its labels, by the marker's digit.
  std::string EachMarker() const;

 private:
  std::uint64_t labels_ = 0;
  std::array<std::uint64_t, 10> marked_{};  // the labels marked "*0" to "*9"
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_MARKER_TALLY_H_
