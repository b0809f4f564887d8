#include "importer/rules/label_report_writer.h"

#include <algorithm>

#include "formats/code_page_437.h"

namespace pvx {
namespace {

// The gathered lines are written once they pass this many bytes.
constexpr std::size_t kGatheredBytes = 1 << 20;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the valid UTF-8 sequence at the start of `text`, 0 when it
// begins with none: no overlong form, no surrogate, nothing past U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  // The second byte's bounds that rule out overlong forms, surrogates and
  // letters past U+10FFFF.
  const std::uint8_t second = byte(1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
    return 0;
  }
  return length;
}

// A JSON value for `place`: a number for a line, a string for a cell
// ("Sheet1!C12"), null for the file as a whole.
void AppendPlace(std::string& out, std::string_view place) {
  if (place.empty()) {
    out += "null";
  } else if (std::all_of(place.begin(), place.end(), IsDigit)) {
    out += place;
  } else {
    AppendJsonString(out, place);
  }
}

void AppendTextEntry(std::string& out, const ReportEntry& entry) {
  out += entry.file;
  if (!entry.place.empty()) {
    out += ':';
    out += entry.place;
  }
  out += ": ";
  if (entry.marker.empty()) {
    out += "note: ";
  } else {
    out += entry.marker;
    out += ' ';
  }
  if (entry.record > 0) {
    out += "record ";
    out += std::to_string(entry.record);
    out += ": ";
  }
  if (entry.words_in_code_page_437) {
    AppendCodePage437AsUtf8(out, entry.words);
  } else {
    out += entry.words;
  }
  out += '\n';
}

void AppendJsonEntry(std::string& out, const ReportEntry& entry) {
  out += "{\"file\":";
  AppendJsonString(out, entry.file);
  out += ",\"line\":";
  AppendPlace(out, entry.place);
  out += ",\"record\":";
  out += entry.record > 0 ? std::to_string(entry.record) : "null";
  out += ",\"kind\":";
  AppendJsonString(out, entry.kind);
  out += ",\"marker\":";
  if (entry.marker.empty()) {
    out += "null";
  } else {
    AppendJsonString(out, entry.marker);
  }
  std::string utf8;
  out += ",\"text\":";
  if (entry.text) {
    AppendCodePage437AsUtf8(utf8, *entry.text);
    AppendJsonString(out, utf8);
  } else {
    out += "null";
  }
  out += ",\"fields\":[";
  for (std::size_t i = 0; i < entry.fields.size(); ++i) {
    if (i > 0) out += ',';
    AppendJsonString(out, entry.fields[i]);
  }
  out += "],\"message\":";
  if (entry.words_in_code_page_437) {
    utf8.clear();
    AppendCodePage437AsUtf8(utf8, entry.words);
    AppendJsonString(out, utf8);
  } else {
    AppendJsonString(out, entry.words);
  }
  out += "}\n";
}

}  // namespace

std::optional<ReportForm> ReportFormNamed(std::string_view name) {
  if (name == "text") return ReportForm::kText;
  if (name == "json") return ReportForm::kJson;
  return std::nullopt;
}

void AppendEntry(std::string& out, ReportForm form, const ReportEntry& entry) {
  if (form == ReportForm::kJson) {
    AppendJsonEntry(out, entry);
  } else {
    AppendTextEntry(out, entry);
  }
}

std::string CountInWords(std::uint64_t count, std::string_view thing) {
  return std::to_string(count) + " " + std::string(thing) + (count == 1 ? "" : "s");
}

void AppendSummary(std::string& out, ReportForm form, std::string_view file, std::string_view noun,
                   const MarkerTally& tally, std::uint64_t noted) {
  if (form == ReportForm::kText) {
    out += std::string(file) + ": " + CountInWords(tally.labels(), noun) + ", " +
           std::to_string(tally.marked()) + " marked";
    if (tally.marked() > 0) out += " (" + tally.EachMarker() + ")";
    if (noted > 0) out += ", " + std::to_string(noted) + " noted";
    out += "\n";
    return;
  }
  out += "{\"file\":";
  AppendJsonString(out, file);
  out += ",\"kind\":\"summary\",";
  AppendJsonString(out, std::string(noun) + "s");
  out += ':';
  out += std::to_string(tally.labels());
  out += ",\"marked\":";
  out += std::to_string(tally.marked());
  out += ",\"noted\":";
  out += std::to_string(noted);
  out += ",\"markers\":{";
  bool first = true;
  tally.ForEachMarker([&out, &first](std::string_view marker, std::uint64_t labels) {
    if (!first) out += ',';
    first = false;
    AppendJsonString(out, marker);
    out += ':';
    out += std::to_string(labels);
  });
  out += "}}\n";
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceLength(text.substr(at));
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void AppendJsonString(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[at]);
    const std::size_t length = Utf8SequenceLength(text.substr(at));
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++at;
      continue;
    }
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
    } else {
      out.append(text, at, length);
    }
    at += length;
  }
  out += '"';
}

LabelReport::LabelReport(std::string label_name, OutputFile& errors, std::string_view noun,
                         ReportForm form)
    : name_(std::move(label_name)), errors_(errors), noun_(noun), form_(form) {
  // Room for the gathered lines from the start, so that they never move.
  gathered_.reserve(kGatheredBytes);
}

void LabelReport::Tell(std::span<const LabelFinding> findings, std::int64_t records_before,
                       std::uint64_t labels) {
  tally_.CountLabels(labels);
  std::string lines;
  for (const LabelFinding& finding : findings) {
    const std::int64_t record = records_before + 1 + static_cast<std::int64_t>(finding.record);
    // Made whole before they are gathered: memory that runs out leaves no part of a line.
    lines.clear();
    for (const LabelDoubt& doubt : finding.doubts) {
      const std::string place = std::to_string(lines_ + finding.line + doubt.line);
      AppendEntry(lines, form_,
                  {name_, place, record, doubt.kind, finding.marker,
                   finding.line_as_read(doubt.line), doubt.fields, doubt.words});
    }
    Gather(lines);
    tally_.CountMarker(ErrorCodeOfMarker(finding.marker.data(), finding.marker.size()));
    if (finding.marker.empty() && !finding.doubts.empty()) ++noted_;
  }
  if (gathered_.size() >= kGatheredBytes) Flush();
}

void LabelReport::NoteAt(std::string_view where, std::int64_t record, std::string_view words) {
  std::string line;
  AppendEntry(line, form_, {name_, where, record, kListNoteKind, {}, std::nullopt, {}, words});
  Gather(line);
  if (record != last_noted_record_) ++noted_;
  last_noted_record_ = record;
  if (gathered_.size() >= kGatheredBytes) Flush();
}

void LabelReport::NoteFile(std::string_view words, std::string_view kind) {
  std::string line;
  AppendEntry(line, form_, {name_, {}, 0, kind, {}, std::nullopt, {}, words, false});
  Gather(line);
}

void LabelReport::Gather(std::string_view lines) {
  if (gathered_.size() + lines.size() > gathered_.capacity()) Flush();
  gathered_ += lines;
}

void LabelReport::Flush() {
  if (gathered_.empty()) return;
  // A standard error that cannot be written to is not the user's data.
  errors_.Write({reinterpret_cast<const std::uint8_t*>(gathered_.data()), gathered_.size()});
  gathered_.clear();
}

void LabelReport::Finish() {
  AppendSummary(gathered_, form_, name_, noun_, tally_, noted_);
  Flush();
}

std::string MarkedLabelsInWords(const MarkerTally& tally) {
  return std::to_string(tally.marked()) + " of " + CountInWords(tally.labels(), "label") +
         " marked (" + tally.EachMarker() + "); --report names them";
}

}  // namespace pvx
