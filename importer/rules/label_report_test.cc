#include "importer/rules/label_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/label_generator.h"
#include "common/memory_file.h"
#include "importer/pieces/piece_import.h"
#include "importer/rules/block_assembler.h"
#include "importer/rules/label_importer.h"
#include "tests/label_test_support.h"

namespace pvx {
namespace {

const StateTable& States() {
  static const StateTable states = InstalledStates();
  return states;
}

// The block of `lines` as the block loop completes it, after `lines_before`
// lines, and its record built.
LabelBlock& Built(BlockAssembler& assembler, const std::vector<std::string>& lines,
                  int lines_before = 0) {
  for (int i = 0; i < lines_before; ++i) assembler.AddBlankLine();
  for (const std::string& line : lines) {
    assembler.AddLine([&line](std::string& slot) { StoreNormalisedLine(slot, line); });
  }
  LabelBlock* block = assembler.AddBlankLine();
  EXPECT_NE(block, nullptr);
  BuildRecord(*block, States());
  return *block;
}

// `count` lines "Lk", the city line in place of the last one kept.
std::vector<std::string> Lines(int count, std::string_view city_line) {
  std::vector<std::string> lines;
  for (int k = 1; k <= count; ++k) lines.push_back(std::string("L").append(std::to_string(k)));
  lines[std::min(count, kMaxLabelLines) - 1] = city_line;
  return lines;
}

TEST(DescribeLabelTest, EveryCauseIsToldAndTheLineCountFirst) {
  const std::string company_41(41, 'C');
  const struct {
    const char* what;
    std::vector<std::string> lines;
    const char* marker;
    const char* causes;
  } kCases[] = {
      {"a cut company under the marker of the line count",
       {"Ann Lee", "Dept", "Sales", company_41, "1 Oak Rd", "Joliet IL 60431"},
       "*1",
       "6 lines, more than 4; its line 2 went into no field; COMPANY cut from 41 to 30 bytes"},
      {"five lines", Lines(5, "Joliet IL 60431"), "*1", "5 lines, more than 4"},
      {"lines past the tenth", Lines(12, "Joliet IL 60431"), "*1",
       "12 lines, more than 4; its lines 2 to 6 and 11 to 12 went into no field"},
      {"the eleventh line", Lines(11, "Joliet IL 60431"), "*1",
       "11 lines, more than 4; its lines 2 to 6 and 11 went into no field"},
      {"one line",
       {"Boston"},
       "*2",
       "1 line, fewer than 3; the city line \"Boston\" holds no state and no ZIP code"},
      {"two lines", {"Ann Lee", "Joliet IL 60431"}, "*2", "2 lines, fewer than 3"},
      {"a city line without a state",
       {"Ann Lee", "1 Oak Rd", "Springfeld,  XY1 12345"},
       "*5",
       "the city line \"Springfeld XY1 12345\" holds no state"},
      {"a city line cut as it falls back",
       {"Ann Lee", "1 Oak Rd", "Some Very Long Place Name 12345"},
       "*5",
       "the city line \"Some Very Long Place Name 12345\" holds no state; CITY cut from 31 to 20 "
       "bytes"},
      {"names cut",
       {"Alexandra Catherine Elizabeth Smithsonian-Worthington", "1 Oak Rd", "Joliet IL 60431"},
       "*3",
       "LAST_NAME cut from 23 to 20 bytes; FIRST_NAME cut from 29 to 20 bytes"},
      {"no ZIP code",
       {"Ann Lee", "1 Oak Rd", "Boston MA 2108"},
       "",
       "the city line \"Boston MA 2108\" holds no ZIP code"},
      {"ten digits",
       {"Ann Lee", "1 Oak Rd", "Ithaca NY 1485012345"},
       "",
       "the city line \"Ithaca NY 1485012345\" ends in 10 digits, more than a ZIP code and ZIP+4 "
       "(ZIP_CODE holds the last five)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    BlockAssembler assembler;
    const LabelBlock& block = Built(assembler, c.lines, 2);
    const LabelFinding finding = DescribeLabel(block, 7);
    EXPECT_EQ(finding.line, 3u);
    EXPECT_EQ(finding.record, 7u);
    EXPECT_EQ(finding.marker, c.marker);
    EXPECT_EQ(finding.causes, c.causes);
  }
}

TEST(DescribeLabelTest, LabelThatFitsIsNotNoted) {
  BlockAssembler assembler;
  std::vector<LabelFinding> findings;
  NoteLabel(Built(assembler, {"Ann Lee", "1 Oak Rd", "Ithaca NY 148501234"}), 0, findings);
  EXPECT_TRUE(findings.empty());
}

TEST(LabelReportTest, LinesAndRecordsCountOnAcrossTellsAndTheSummaryCountsEachMarker) {
  MemoryOutput errors;
  LabelReport report("labels.txt", errors);
  const LabelFinding first[] = {{1, 0, "*2", "1 line, fewer than 3"},
                                {9, 2, "", "the city line \"X Y 1\" holds no ZIP code"}};
  report.Tell(first, 40, 3);
  report.PassLines(12);
  const LabelFinding second[] = {{2, 1, "*5", "the city line \"X\" holds no state"},
                                 {6, 3, "*2", "2 lines, fewer than 3"}};
  report.Tell(second, 43, 4);
  report.Finish();
  EXPECT_TRUE(report.any_marked());
  EXPECT_EQ(errors.bytes(),
            "labels.txt:1: *2 record 41: 1 line, fewer than 3\n"
            "labels.txt:9: note: record 43: the city line \"X Y 1\" holds no ZIP code\n"
            "labels.txt:14: *5 record 45: the city line \"X\" holds no state\n"
            "labels.txt:18: *2 record 47: 2 lines, fewer than 3\n"
            "labels.txt: 7 labels, 3 marked (*2 2, *5 1)\n");
}

TEST(LabelReportTest, NoMarkedLabelGivesTheSummaryAlone) {
  MemoryOutput errors;
  LabelReport report("-", errors);
  report.Tell({}, 0, 1);
  report.Finish();
  EXPECT_FALSE(report.any_marked());
  EXPECT_EQ(errors.bytes(), "-: 1 label, 0 marked\n");
}

// The first line of every label of `labels`, counted from 1 by the line ends
// CR LF, CR and LF; a label is a run of lines that are not blanks only.
std::vector<std::uint64_t> FirstLinesOfLabels(std::string_view labels) {
  std::vector<std::uint64_t> first_lines;
  std::uint64_t line = 1;
  bool blank = true;      // the line so far holds blanks only
  bool in_label = false;  // a line before this one was part of a label
  for (std::size_t at = 0; at <= labels.size(); ++at) {
    const bool end = at == labels.size();
    const char c = end ? '\n' : labels[at];
    if (c != '\r' && c != '\n') {
      blank = blank && c == ' ';
      continue;
    }
    if (!blank && !in_label) first_lines.push_back(line);
    in_label = !blank;
    if (end && blank) break;
    if (c == '\r' && at + 1 < labels.size() && labels[at + 1] == '\n') ++at;
    ++line;
    blank = true;
  }
  return first_lines;
}

std::string Trimmed(std::string_view records, std::size_t index, Field field) {
  std::string text(records.substr(index * kRecordSize + field.offset, field.width));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

struct Reported {
  std::string records;
  std::string report;
};

// Imports `labels` into records numbered on from 5 with a report; `options`
// null runs the plain core.
Reported ImportWithReport(std::string_view labels, const PieceOptions* options) {
  MemoryInput in(labels);
  MemoryOutput out;
  MemoryOutput screen;
  MemoryOutput errors;
  Console console(screen, /*is_terminal=*/false);
  ProgressRow progress(console, 14, 14, " ", " ");
  LabelReport report("labels.txt", errors);
  {
    BufferedWriter writer(out, 7 * kRecordSize);
    const ImportResult result =
        options ? ImportLabelsInPieces(in, States(), 5, out, writer, progress, *options, &report)
                : ImportLabels(in, States(), 5, writer, progress, &report);
    EXPECT_EQ(result.status, ImportStatus::kDone);
    EXPECT_EQ(writer.Flush(), 0);
  }
  report.Finish();
  return {out.bytes(), errors.bytes()};
}

// Each line of `report` begins as the record of its label calls for: every
// marked record and every other one without a ZIP code, at its label's first
// line, and nothing else; the summary counts the records and their markers.
void ExpectReportOfTheRecords(const Reported& reported, const std::vector<std::uint64_t>& firsts) {
  const std::size_t count = reported.records.size() / kRecordSize;
  ASSERT_EQ(firsts.size(), count);
  std::vector<std::string> expected;
  std::map<std::string, int> markers;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string marker = Trimmed(reported.records, i, kMailList);
    const bool no_zip_code = Trimmed(reported.records, i, kZipCode).empty();
    if (marker.empty() && !no_zip_code) continue;
    if (!marker.empty()) ++markers[marker];
    expected.push_back("labels.txt:" + std::to_string(firsts[i]) + ": " +
                       (marker.empty() ? "note:" : marker) + " record " +
                       std::to_string(5 + i + 1) + ": ");
  }
  std::string summary = "labels.txt: " + std::to_string(count) + " labels, ";
  int marked = 0;
  std::string each;
  for (const auto& [marker, n] : markers) {
    marked += n;
    each += (each.empty() ? "" : ", ") + marker + " " + std::to_string(n);
  }
  summary += std::to_string(marked) + " marked" + (each.empty() ? "" : " (" + each + ")");

  std::vector<std::string> lines;
  for (std::size_t at = 0; at < reported.report.size();) {
    const std::size_t end = reported.report.find('\n', at);
    lines.push_back(reported.report.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), expected.size() + 1);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(lines[i].starts_with(expected[i]) && lines[i].size() > expected[i].size())
        << lines[i] << "\nexpected to begin with " << expected[i];
  }
  EXPECT_EQ(lines.back(), summary);
}

// Generated labels with every kind of line end and a run of lines longer than
// a piece may hold, which the plain core takes from the middle on: the same
// report on every path, each marked label at its own line.
TEST(LabelReportTest, ReportOfGeneratedLabelsNamesTheLineOfEveryMarkedLabelOnEveryPath) {
  std::string long_block;
  for (int i = 0; i < 25; ++i) long_block += "Line " + std::string(900, 'x') + "\r\n";
  const std::string generated =
      MakeLabels(1500) + long_block + "Springfield IL 62704\r\n\r\n" + MakeLabels(500);
  const PieceOptions kOptions[] = {{0, 61, 16 * 1024, 1}, {3, 4093, 16 * 1024, 7}};
  for (const std::string_view line_end : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(testing::Message() << "line end "
                                    << (line_end == "\r"   ? "CR"
                                        : line_end == "\n" ? "LF"
                                                           : "CR LF"));
    const std::string labels = WithLineEnds(generated, line_end);
    const Reported plain = ImportWithReport(labels, nullptr);
    ExpectReportOfTheRecords(plain, FirstLinesOfLabels(labels));
    for (const PieceOptions& options : kOptions) {
      SCOPED_TRACE(testing::Message()
                   << options.workers << " workers, pieces of " << options.piece_size << " bytes");
      const Reported pieces = ImportWithReport(labels, &options);
      EXPECT_TRUE(pieces.records == plain.records);
      EXPECT_EQ(pieces.report, plain.report);
    }
  }
}

// The benchmark times the report on such labels, where it must cost nothing.
TEST(LabelReportTest, UnmarkedGeneratedLabelsGiveTheSummaryAlone) {
  const Reported reported = ImportWithReport(MakeLabels(20000, /*unmarked=*/true), nullptr);
  EXPECT_EQ(reported.records.size(), 20000 * kRecordSize);
  EXPECT_EQ(reported.report, "labels.txt: 20000 labels, 0 marked\n");
}

}  // namespace
}  // namespace pvx
