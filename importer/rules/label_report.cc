#include "importer/rules/label_report.h"

#include <string_view>
#include <utility>

namespace pvx {
namespace {

// The gathered lines are written once they pass this many bytes.
constexpr std::size_t kGatheredBytes = 1 << 20;

std::string Count(std::size_t count, std::string_view thing) {
  return std::to_string(count) + " " + std::string(thing) + (count == 1 ? "" : "s");
}

// "2" or "2 to 6", lines counted from 1 within the label.
std::string Span(std::size_t first, std::size_t last) {
  return first == last ? std::to_string(first)
                       : std::to_string(first) + " to " + std::to_string(last);
}

// "7 lines, more than 4; its lines 2 to 3 went into no field". A label of 6
// lines or more leaves lines 2 to n - 4 of those kept unused; lines past
// kMaxLabelLines are dropped.
std::string TooManyLines(const LabelBlock& block) {
  const std::size_t kept = static_cast<std::size_t>(block.LineCount);
  std::string words = Count(block.LinesRead, "line") + ", more than 4";
  std::vector<std::string> unused;
  std::size_t unused_lines = 0;
  if (kept >= 6) {
    unused.push_back(Span(2, kept - 4));
    unused_lines += kept - 5;
  }
  if (block.LinesRead > kept) {
    unused.push_back(Span(kept + 1, block.LinesRead));
    unused_lines += block.LinesRead - kept;
  }
  if (unused.empty()) return words;
  words += unused_lines == 1 ? "; its line " : "; its lines ";
  words += unused[0];
  if (unused.size() > 1) words += " and " + unused[1];
  return words + " went into no field";
}

// `the city line "Boston" holds no state and no ZIP code`, or nothing when
// the city line gave all it should.
std::string CityLine(const LabelBlock& block) {
  bool no_state = false;
  bool no_zip_code = false;
  std::size_t digits = 0;
  for (const LabelCause& cause : block.Causes.list()) {
    no_state = no_state || cause.cause == Cause::kNoState;
    no_zip_code = no_zip_code || cause.cause == Cause::kNoZipCode;
    if (cause.cause == Cause::kTooManyDigits) digits = cause.length;
  }
  if (!no_state && !no_zip_code && digits == 0) return {};
  std::string words = "the city line \"" + block.LabelLines[block.LineCount - 1] + "\" ";
  if (no_state || no_zip_code) {
    words += "holds no ";
    words += no_state && no_zip_code ? "state and no ZIP code" : no_state ? "state" : "ZIP code";
    if (digits > 0) words += " and ";
  }
  if (digits > 0) {
    words += "ends in " + std::to_string(digits) + " digits, more than a ZIP code and ZIP+4 (" +
             std::string(kZipCode.name) + " holds the last five)";
  }
  return words;
}

// Every cause found in `block`, in words: the line count first, as it
// outweighs the others, then the city line, then each field cut.
std::string CausesInWords(const LabelBlock& block) {
  std::vector<std::string> clauses;
  for (const LabelCause& cause : block.Causes.list()) {
    if (cause.cause == Cause::kTooManyLines) clauses.push_back(TooManyLines(block));
    if (cause.cause == Cause::kTooFewLines) {
      clauses.push_back(Count(block.LinesRead, "line") + ", fewer than 3");
    }
  }
  if (std::string city_line = CityLine(block); !city_line.empty()) {
    clauses.push_back(std::move(city_line));
  }
  for (const LabelCause& cause : block.Causes.list()) {
    if (cause.cause != Cause::kTextCut) continue;
    clauses.push_back(std::string(cause.field.name) + " cut from " + std::to_string(cause.length) +
                      " to " + std::to_string(cause.field.width) + " bytes");
  }
  std::string words;
  for (const std::string& clause : clauses) {
    if (!words.empty()) words += "; ";
    words += clause;
  }
  return words;
}

}  // namespace

LabelFinding DescribeLabel(const LabelBlock& block, std::uint64_t record) {
  const auto mail_list = FieldBytes(block.NewRecord, kMailList);
  std::string marker(mail_list.begin(), mail_list.end());
  marker.erase(marker.find_last_not_of(' ') + 1);
  return {block.FirstLine, record, std::move(marker), CausesInWords(block)};
}

LabelReport::LabelReport(std::string label_name, OutputFile& errors)
    : name_(std::move(label_name)), errors_(errors) {}

void LabelReport::Tell(std::span<const LabelFinding> findings, std::int64_t records_before,
                       std::uint64_t labels) {
  labels_ += labels;
  for (const LabelFinding& finding : findings) {
    gathered_ += name_ + ":" + std::to_string(lines_ + finding.line) + ": ";
    const std::string record =
        "record " + std::to_string(records_before + 1 + static_cast<std::int64_t>(finding.record));
    if (finding.marker.empty()) {
      gathered_ += "note: " + record;
    } else {
      gathered_ += finding.marker + " " + record;
      ++marked_;
      ++markers_[finding.marker];
    }
    gathered_ += ": " + finding.causes + "\n";
  }
  if (gathered_.size() >= kGatheredBytes) Flush();
}

void LabelReport::Flush() {
  if (gathered_.empty()) return;
  // A standard error that cannot be written to is not the user's data.
  errors_.Write({reinterpret_cast<const std::uint8_t*>(gathered_.data()), gathered_.size()});
  gathered_.clear();
}

void LabelReport::Finish() {
  gathered_ += name_ + ": " + Count(labels_, "label") + ", " + std::to_string(marked_) + " marked";
  if (!markers_.empty()) {
    std::string each;
    for (const auto& [marker, count] : markers_) {
      if (!each.empty()) each += ", ";
      each += marker + " " + std::to_string(count);
    }
    gathered_ += " (" + each + ")";
  }
  gathered_ += "\n";
  Flush();
}

}  // namespace pvx
