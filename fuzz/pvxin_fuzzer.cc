// Fuzzes the importer's core: label bytes and a state-name table in, contact
// records out.
//
// Input layout:
//   byte 0  read size: 0 hands the labels over in one read, 1 to 255 that many
//           bytes per read, so that lines and CR LF pairs are split across reads;
//   byte 1  below 0x80: a small built-in state-name table; from 0x80 on, the
//           next (byte 1 - 0x80) x 16 bytes (as many as there are) are the
//           table's file bytes, so tables of half entries and of more than 55
//           entries are tried;
//   rest    the label text file.
//
// Beyond "no crash", every run is checked against a model of the label file
// kept here, apart from the importer's own code: the number of records is the
// number of blocks before any Ctrl-Z, each ended by a blank line or by the end
// of the input (and before a line too long to read, which must be reported),
// every record is 218 bytes with LeadWord 0 and PHONE blank, and MAIL_LIST
// carries the marker that the block's line count calls for, and each record
// is the one that the block's lines give when they are normalised and taken
// apart the plain way (NormaliseLine, then BuildRecord on a block of its own).
// The records must not depend on the read size, and the import in pieces must
// give the same result, records and report as the plain one, on every line
// kernel that the CPU runs, for a thread count, piece size, room for records
// and longest piece taken from the input's length and first byte; and so must
// each kernel on the whole input as one piece, its report too. The report has one line for
// every marked record. The labels read in UTF-8 and code page 437 give the
// same bytes in reads of the read size as converted at once, never more bytes
// than they had, and the bytes below 0x20 (line ends, NUL, Ctrl-Z, tabs)
// unchanged and in their order, since no UTF-8 letter holds one and no
// letter is written as one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/buffered_io.h"
#include "common/console.h"
#include "common/contact_record.h"
#include "common/memory_file.h"
#include "formats/utf8_labels.h"
#include "fuzz/fuzz_check.h"
#include "importer/pieces/kernel_choice.h"
#include "importer/pieces/piece_import.h"
#include "importer/rules/label_fields.h"
#include "importer/rules/label_importer.h"
#include "importer/rules/label_report.h"
#include "importer/rules/label_report_writer.h"
#include "importer/rules/label_text.h"
#include "importer/rules/state_table.h"

namespace pvx {
namespace {

constexpr std::size_t kMaxKeptLines = 10;

std::string BuiltInTable() {
  std::string bytes;
  for (const auto& [abbrev, name] : {std::pair{"IL", "Illinois"},
                                     {"NY", "New York"},
                                     {"DC", "District of Columbia"},
                                     {"VI", "U.S. Virgin Islands"}}) {
    std::string entry = std::string(abbrev) + name;
    entry.resize(kStateEntrySize, ' ');
    bytes += entry;
  }
  return bytes;
}

// What the label file must give: the kept lines of every block that a blank
// line or the end of the input completes, and whether reading stops at a line
// too long to read.
struct Expected {
  // Each completed block's kept lines, trimmed and without NULs, not yet normalised.
  std::vector<std::vector<std::string>> blocks;
  bool too_long = false;
};

Expected Model(std::string_view labels) {
  Expected expected;
  const std::size_t end = std::min(labels.find('\x1A'), labels.size());
  std::size_t pos = 0;
  std::vector<std::string> block;
  std::string line;
  while (pos < end) {
    line.clear();
    for (; pos < end && labels[pos] != '\r' && labels[pos] != '\n'; ++pos) {
      if (labels[pos] != '\0') line += labels[pos];
    }
    if (line.size() > kMaxLineLength) {
      expected.too_long = true;
      return expected;
    }
    if (pos < end) pos += labels[pos] == '\r' && pos + 1 < end && labels[pos + 1] == '\n' ? 2 : 1;
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos) {
      if (block.size() < kMaxKeptLines) {
        block.push_back(line.substr(first, line.find_last_not_of(' ') + 1 - first));
      }
    } else if (!block.empty()) {
      expected.blocks.push_back(std::move(block));
      block.clear();
    }
  }
  if (!block.empty()) expected.blocks.push_back(std::move(block));
  return expected;
}

struct Run {
  ImportResult result;
  std::string records;
  std::string report;  // what --report tells, the summary left out
};

// `pieces` null imports with the plain core; `report` says whether a report is kept.
Run Import(std::string_view labels, std::size_t chunk, const StateTable& states,
           std::int64_t whole_records, const PieceOptions* pieces = nullptr, bool report = true) {
  MemoryInput in(labels, chunk);
  MemoryOutput out;
  MemoryOutput screen;
  Console console(screen, /*is_terminal=*/false);
  ProgressRow progress(console, 14, 14, " ", " ");
  MemoryOutput errors;
  LabelReport told("labels", errors);
  LabelReport* const kept = report ? &told : nullptr;
  Run run;
  {
    // A small buffer, so that records are passed on while the import goes on.
    BufferedWriter writer(out, 3 * kRecordSize);
    run.result = pieces ? ImportLabelsInPieces(in, states, whole_records, out, writer, progress,
                                               *pieces, kept)
                        : ImportLabels(in, states, whole_records, writer, progress, kept);
    PVX_CHECK(writer.Flush() == 0);
  }
  progress.Finish();
  told.Flush();
  run.records = out.bytes();
  run.report = errors.bytes();
  return run;
}

std::string_view Bytes(std::string_view records, std::size_t index, Field field) {
  return records.substr(index * kRecordSize + field.offset, field.width);
}

// The marked labels that the report tells of, told apart from the notes:
// each on one line or more, one after the other, that give its record.
std::size_t MarkedRecords(std::string_view report) {
  std::size_t marked = 0;
  std::string_view last_record;
  for (std::size_t at = 0; at < report.size();) {
    const std::size_t end = report.find('\n', at);
    PVX_CHECK(end != std::string_view::npos);
    const std::string_view line = report.substr(at, end - at);
    // "labels:LINE: " and then a marker, or "note:", and " record N: ".
    const std::size_t told = line.find(": ", std::string_view("labels:").size());
    PVX_CHECK(line.starts_with("labels:") && told != std::string_view::npos);
    const std::size_t record = line.find(" record ", told);
    PVX_CHECK(record != std::string_view::npos);
    const std::string_view record_number = line.substr(record, line.find(": ", record) - record);
    if (line[told + 2] == '*' && record_number != last_record) ++marked;
    last_record = record_number;
    at = end + 1;
  }
  return marked;
}

// `table_abbreviations`: the state table came from the input, so its
// abbreviations may hold any byte.
void CheckRecords(const Run& run, const Expected& expected, const StateTable& states,
                  std::int64_t whole_records, bool table_abbreviations) {
  PVX_CHECK(run.result.status ==
            (expected.too_long ? ImportStatus::kLineTooLong : ImportStatus::kDone));
  const std::size_t count = expected.blocks.size();
  PVX_CHECK(run.records.size() == count * kRecordSize);
  PVX_CHECK(run.result.record_number == whole_records + static_cast<std::int64_t>(count));
  const std::string blanks(kRecordSize, ' ');
  std::size_t marked = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view record = std::string_view(run.records).substr(i * kRecordSize);
    PVX_CHECK(record[0] == '\0' && record[1] == '\0');
    PVX_CHECK(Bytes(run.records, i, kPhone) == std::string_view(blanks).substr(0, kPhone.width));
    const std::string_view mail_list = Bytes(run.records, i, kMailList);
    marked += mail_list != std::string_view(blanks).substr(0, kMailList.width);
    const std::size_t lines = expected.blocks[i].size();
    if (lines > 4) {
      PVX_CHECK(mail_list == "*1        ");
    } else if (lines < 3) {
      PVX_CHECK(mail_list == "*2        ");
    } else {
      PVX_CHECK(mail_list == "          " || mail_list == "*3        " ||
                mail_list == "*5        ");
    }
    // The fields hold bytes of normalised lines: no line end, NUL, Ctrl-Z or
    // comma. STATE may also hold an abbreviation as the table stores it.
    for (std::size_t at = kLeadWordWidth; at < kRecordSize; ++at) {
      if (table_abbreviations && at >= kState.offset && at < kState.end()) continue;
      const char c = record[at];
      PVX_CHECK(c != '\r' && c != '\n' && c != '\0' && c != '\x1A' && c != ',');
    }
    // The same block built the plain way, in a block of its own: each line
    // normalised after it is stored, nothing left over from an earlier block.
    LabelBlock reference;
    for (std::size_t k = 0; k < lines; ++k) {
      reference.LabelLines[k] = expected.blocks[i][k];
      NormaliseLine(reference.LabelLines[k]);
    }
    reference.LineCount = static_cast<int>(lines);
    BuildRecord(reference, states);
    PVX_CHECK(
        record.substr(0, kRecordSize) ==
        std::string_view(reinterpret_cast<const char*>(reference.NewRecord.data()), kRecordSize));
  }
  PVX_CHECK(MarkedRecords(run.report) == marked);
  // Whatever bytes the labels hold, the report is written in UTF-8.
  PVX_CHECK(IsValidUtf8(run.report));
  PVX_CHECK(run.result.marked.labels() == count && run.result.marked.marked() == marked);
}

// The whole input as one piece on `kernel`, so that its pieces are not only
// the small ones of the import in pieces: the records of the plain `run`.
void CheckWholePiece(Kernel kernel, std::string_view labels, const StateTable& states,
                     std::int64_t whole_records, const Run& run) {
  // A record takes three bytes at least (a byte, its line end and a blank
  // line), so there is room for every one.
  std::string records((labels.size() / 3 + 1) * kRecordSize, '\0');
  const std::span<const std::uint8_t> piece(reinterpret_cast<const std::uint8_t*>(labels.data()),
                                            labels.size());
  const std::span<std::uint8_t> room(reinterpret_cast<std::uint8_t*>(records.data()),
                                     records.size());
  const PieceResult result = ConvertPieceOn(kernel, piece, states, room);
  PVX_CHECK(result.line_too_long == (run.result.status == ImportStatus::kLineTooLong));
  PVX_CHECK(records.substr(0, result.records * kRecordSize) == run.records);
  // With a report, the records stay the same, and the labels that the kernel
  // finds quiet are told of as the plain path tells them.
  LabelFindings findings;
  const PieceResult described = ConvertPieceOn(kernel, piece, states, room, &findings);
  PVX_CHECK(described.records == result.records);
  PVX_CHECK(records.substr(0, result.records * kRecordSize) == run.records);
  MemoryOutput errors;
  LabelReport told("labels", errors);
  told.Tell(findings.all(), whole_records, described.records);
  told.Flush();
  PVX_CHECK(errors.bytes() == run.report);
}

// The bytes of `text` below 0x20, in their order.
std::string ControlBytes(std::string_view text) {
  std::string control;
  std::copy_if(text.begin(), text.end(), std::back_inserter(control),
               [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  return control;
}

void CheckLetters(std::string_view labels, std::size_t chunk) {
  std::string whole(labels);
  Utf8LabelConverter converter;
  const Utf8LabelConverter::Converted converted = converter.Convert(
      {reinterpret_cast<std::uint8_t*>(whole.data()), whole.size()}, /*at_end=*/true);
  PVX_CHECK(converted.held == 0 && converted.written <= labels.size());
  whole.resize(converted.written);
  PVX_CHECK(ControlBytes(whole) == ControlBytes(labels));

  MemoryInput in(labels, chunk);
  Utf8LabelInput letters(in);
  std::string read;
  std::vector<std::uint8_t> buffer(chunk == SIZE_MAX ? 4096 : 1 + chunk % 7);
  for (ReadResult result; (result = letters.Read(buffer)).count > 0;) {
    PVX_CHECK(result.error == 0);
    read.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(result.count));
  }
  PVX_CHECK(read == whole);
  PVX_CHECK(letters.counts().utf8_letters == converter.counts().utf8_letters);
  PVX_CHECK(letters.counts().code_page_437_bytes == converter.counts().code_page_437_bytes);
}

}  // namespace
}  // namespace pvx

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pvx;
  if (size < 2) return 0;
  const std::size_t chunk = data[0] == 0 ? SIZE_MAX : data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);

  static const std::string built_in = BuiltInTable();
  std::string_view table = built_in;
  if (data[1] >= 0x80) {
    table = rest.substr(0, std::size_t{data[1] - 0x80u} * 16);
    rest.remove_prefix(table.size());
  }
  StateTable states;
  const int loaded =
      states.Load({reinterpret_cast<const std::uint8_t*>(table.data()), table.size()});
  PVX_CHECK(loaded == states.StateCount());
  PVX_CHECK(loaded == static_cast<int>(std::min<std::size_t>(table.size() / kStateEntrySize,
                                                             std::size_t{kStateSlots})));

  CheckLetters(rest, chunk);
  const std::int64_t whole_records = data[0];
  const Expected expected = Model(rest);
  const Run run = Import(rest, chunk, states, whole_records);
  CheckRecords(run, expected, states, whole_records, data[1] >= 0x80);
  if (chunk != SIZE_MAX) {
    const Run whole = Import(rest, SIZE_MAX, states, whole_records);
    PVX_CHECK(whole.result.status == run.result.status);
    PVX_CHECK(whole.records == run.records);
  }
  for (const Kernel kernel : kKernels) {
    if (!CpuRuns(kernel)) continue;
    CheckWholePiece(kernel, rest, states, whole_records, run);
    PieceOptions pieces{static_cast<int>(size % 3), 1 + std::size_t{data[0]} * 3 % 257,
                        64 + size % 1024, 1 + size % 5, kernel};
    // Threads that spin before they sleep hand the pieces over by another way.
    pieces.spin_before_sleep = size / 3 % 2 == 1;
    // With a report and without one, the labels go through `kernel`.
    for (const bool report : {false, true}) {
      const Run in_pieces = Import(rest, chunk, states, whole_records, &pieces, report);
      PVX_CHECK(in_pieces.result.status == run.result.status);
      PVX_CHECK(in_pieces.result.record_number == run.result.record_number);
      PVX_CHECK(in_pieces.records == run.records);
      PVX_CHECK(in_pieces.result.marked.EachMarker() == run.result.marked.EachMarker());
      if (report) PVX_CHECK(in_pieces.report == run.report);
    }
  }
  return 0;
}
