#include "importer/rules/label_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/label_generator.h"
#include "common/memory_file.h"
#include "importer/pieces/kernel_choice.h"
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

// What the report says of the block of `lines` as the block loop completes
// it after `lines_before` lines, its record built as the 7th of a conversion.
std::vector<LabelFinding> Noted(const std::vector<std::string>& lines, int lines_before = 0) {
  BlockAssembler assembler;
  assembler.KeepLinesAsRead();
  AssembleLabel(assembler, lines, States(), lines_before);
  std::vector<LabelFinding> findings;
  NoteLabel(assembler, 7, findings);
  return findings;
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
       "the city line \"Springfeld,  XY1 12345\" holds no state"},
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
       "the city line \"Boston MA 2108\" ends in a ZIP code of 4 digits, 2108, not 5, as when a "
       "leading zero went astray: ZIP_CODE is empty"},
      {"ten digits",
       {"Ann Lee", "1 Oak Rd", "Ithaca NY 1485012345"},
       "",
       "the city line \"Ithaca NY 1485012345\" has a ZIP code of 10 digits, of which ZIP_CODE "
       "holds 12345"},
      {"a city line told as it stands in the file",
       {"Ann Lee", "1 Oak Rd", "Portland,OR  97209"},
       "*5",
       "the city line \"Portland,OR  97209\" holds no state; the comma in \"Portland,OR\" was "
       "dropped, joining two words"},
      {"control characters quoted as escapes",
       {"Ann Lee", "1 Oak Rd", "Boston\x01 MA\t02108"},
       "*5",
       "the city line \"Boston\\x01 MA\\t02108\" holds no state; the tab in "
       "\"Boston\\x01 MA\\t02108\" is kept in CITY"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<LabelFinding> findings = Noted(c.lines, 2);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].line, 3u);
    EXPECT_EQ(findings[0].record, 7u);
    EXPECT_EQ(findings[0].marker, c.marker);
    EXPECT_EQ(findings[0].causes, c.causes);
  }
}

TEST(DescribeLabelTest, LabelThatFitsIsNotNoted) {
  const std::vector<std::string> kLabels[] = {
      {"Ann Lee", "1 Oak Rd", "Ithaca NY 148501234"},
      {"Ann Lee", "1,000 Oak Rd", "Ithaca, NY 14850"},
      {"Sgt Ann Lee", "Unit 2050 Box 4190", "APO AP 96278-2050"},
      {"Ann Lee", "PO Box 10001", "Saipan MP 96950"},
  };
  for (const std::vector<std::string>& lines : kLabels) {
    SCOPED_TRACE(lines.back());
    EXPECT_TRUE(Noted(lines).empty());
  }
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

TEST(LabelReportTest, NoteOfTheFileFollowsTheLabelsToldAndPrecedesTheSummary) {
  MemoryOutput errors;
  LabelReport report("labels.txt", errors);
  const LabelFinding finding[] = {{1, 0, "*2", "1 line, fewer than 3"}};
  report.Tell(finding, 0, 2);
  report.NoteFile("read as UTF-8");
  report.Finish();
  EXPECT_EQ(errors.bytes(),
            "labels.txt:1: *2 record 1: 1 line, fewer than 3\n"
            "labels.txt: note: read as UTF-8\n"
            "labels.txt: 2 labels, 1 marked (*2 1)\n");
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
  MarkerTally marked;  // as the import counted its records
};

// Imports `labels` into records numbered on from 5 with a report, or without
// one when `told` is false; `options` null runs the plain core.
Reported ImportWithReport(std::string_view labels, const PieceOptions* options, bool told = true) {
  MemoryInput in(labels);
  MemoryOutput out;
  MemoryOutput screen;
  MemoryOutput errors;
  Console console(screen, /*is_terminal=*/false);
  ProgressRow progress(console, 14, 14, " ", " ");
  LabelReport report("labels.txt", errors);
  MarkerTally marked;
  {
    BufferedWriter writer(out, 7 * kRecordSize);
    LabelReport* const told_to = told ? &report : nullptr;
    const ImportResult result =
        options ? ImportLabelsInPieces(in, States(), 5, out, writer, progress, *options, told_to)
                : ImportLabels(in, States(), 5, writer, progress, told_to);
    EXPECT_EQ(result.status, ImportStatus::kDone);
    EXPECT_EQ(writer.Flush(), 0);
    marked = result.marked;
  }
  if (told) report.Finish();
  return {out.bytes(), errors.bytes(), marked};
}

// Each line of `report` begins as the record of its label calls for: every
// marked record and every other one without a ZIP code, at its label's first
// line, and notes of other records at theirs, in the order of the records;
// the summary, and the import's count of the records written, count the
// records and their markers.
void ExpectReportOfTheRecords(const Reported& reported, const std::vector<std::uint64_t>& firsts) {
  const std::size_t count = reported.records.size() / kRecordSize;
  ASSERT_EQ(firsts.size(), count);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < reported.report.size();) {
    const std::size_t end = reported.report.find('\n', at);
    lines.push_back(reported.report.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_FALSE(lines.empty());
  std::map<std::string, int> markers;
  std::size_t line = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string marker = Trimmed(reported.records, i, kMailList);
    const bool no_zip_code = Trimmed(reported.records, i, kZipCode).empty();
    if (!marker.empty()) ++markers[marker];
    const std::string begins = "labels.txt:" + std::to_string(firsts[i]) + ": " +
                               (marker.empty() ? "note:" : marker) + " record " +
                               std::to_string(5 + i + 1) + ": ";
    if (line + 1 < lines.size() && lines[line].starts_with(begins) &&
        lines[line].size() > begins.size()) {
      ++line;
    } else if (!marker.empty() || no_zip_code) {
      ADD_FAILURE() << "no line of record " << 5 + i + 1 << " that begins with " << begins
                    << "\nbut " << lines[line];
      return;
    }
  }
  EXPECT_EQ(line + 1, lines.size()) << "a line of no record: " << lines[line];
  std::string summary = "labels.txt: " + std::to_string(count) + " labels, ";
  int marked = 0;
  std::string each;
  for (const auto& [marker, n] : markers) {
    marked += n;
    each += (each.empty() ? "" : ", ") + marker + " " + std::to_string(n);
  }
  summary += std::to_string(marked) + " marked" + (each.empty() ? "" : " (" + each + ")");
  EXPECT_EQ(MarkedLabelsInWords(reported.marked), std::to_string(marked) + " of " +
                                                      std::to_string(count) + " labels marked (" +
                                                      each + "); --report names them");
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
      // Without a report the vector kernels convert, and the records are counted as written.
      const Reported untold = ImportWithReport(labels, &options, /*told=*/false);
      EXPECT_EQ(MarkedLabelsInWords(untold.marked), MarkedLabelsInWords(plain.marked));
    }
  }
}

// The benchmark times the report on such labels, where it must cost nothing.
TEST(LabelReportTest, UnmarkedGeneratedLabelsGiveTheSummaryAlone) {
  const Reported reported = ImportWithReport(MakeLabels(20000, /*unmarked=*/true), nullptr);
  EXPECT_EQ(reported.records.size(), 20000 * kRecordSize);
  EXPECT_EQ(reported.report, "labels.txt: 20000 labels, 0 marked\n");
}

// The notes run on every line kernel; one that this CPU cannot run is skipped.
class NotesTest : public testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override {
    if (!CpuRuns(GetParam())) {
      GTEST_SKIP() << "this CPU cannot run the " << KernelName(GetParam()) << " kernel";
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Kernels, NotesTest, testing::ValuesIn(kKernels),
                         [](const auto& info) { return std::string(KernelName(info.param)); });

// Each label among labels that fit, so that the vector kernels take the
// blocks around it: the report's line of it, the same on the plain path and
// in pieces, and its record's fields, the same with a report and without.
TEST_P(NotesTest, DoubtsAreNotedWithTheRecordAsTheRulesGaveIt) {
  const struct {
    const char* label;
    const char* told;  // the report's line after "labels.txt:LINE: "
    const char* city_state_zip_zip4;
  } kCases[] = {
      {"Al Ng\r\n1 Oak Rd\r\nBoston MA 021080",
       "note: record N: the city line \"Boston MA 021080\" has a ZIP code of 6 digits, of which "
       "ZIP_CODE holds 21080",
       "Boston              MA21080    "},
      {"Al Ng\r\n1 Oak Rd\r\nBoston MA 0210812",
       "note: record N: the city line \"Boston MA 0210812\" has a ZIP code of 7 digits, of which "
       "ZIP_CODE holds 10812",
       "Boston              MA10812    "},
      {"Al Ng\r\n1 Oak Rd\r\nBoston MA 02108123",
       "note: record N: the city line \"Boston MA 02108123\" has a ZIP code of 8 digits, of which "
       "ZIP_CODE holds 08123",
       "Boston              MA08123    "},
      {"Al Ng\r\n1 Oak Rd\r\nBoston MA 021080-1234",
       "note: record N: the city line \"Boston MA 021080-1234\" has a ZIP code of 6 digits, of "
       "which ZIP_CODE holds 21080",
       "Boston              MA210801234"},
      {"Al Ng\r\n1 Oak Rd\r\nBoston MA 2108-1234",
       "note: record N: the city line \"Boston MA 2108-1234\" ends in a ZIP code of 4 digits, "
       "2108, not 5, as when a leading zero went astray: ZIP_CODE is empty and ZIP4 holds 1234",
       "Boston              MA     1234"},
      {"Al Ng\r\n1 Oak Rd\r\nSpringfeld XY 12345",
       "note: record N: the city line \"Springfeld XY 12345\" gives the state \"XY\", which is no "
       "US state, territory or military code",
       "Springfeld          XY12345    "},
      {"Al Ng\r\n1 Oak Rd\r\nLansing mi 48933",
       "note: record N: the city line \"Lansing mi 48933\" gives the state \"mi\" in lower case, "
       "stored so",
       "Lansing             mi48933    "},
      {"Al Ng\r\n1 Oak Rd\r\nPeoria Il 61602",
       "note: record N: the city line \"Peoria Il 61602\" gives the state \"Il\" in lower case, "
       "stored so",
       "Peoria              Il61602    "},
      {"Al Ng\r\n1 Oak Rd\r\nPortland,OR 97209",
       "*5 record N: the city line \"Portland,OR 97209\" holds no state; the comma in "
       "\"Portland,OR\" was dropped, joining two words",
       "PortlandOR 97209      97209    "},
      {"Al,Ng\r\n1 Oak Rd\r\nPortland OR 97209",
       "note: record N: the comma in \"Al,Ng\" was dropped, joining two words; the name line "
       "\"Al,Ng\" holds a comma, as a name written last name first does: LAST_NAME holds "
       "\"AlNg\" and FIRST_NAME is empty",
       "Portland            OR97209    "},
      {"\t\r\n1 Oak Rd\r\nPortland OR 97209",
       "note: record N: line 1 \"\\t\" holds only tabs or control characters and was taken as "
       "the name line",
       "Portland            OR97209    "},
      {"Al Ng\r\n\x01 \x02\r\nBoston MA 02108",
       "note: record N: line 2 \"\\x01 \\x02\" holds only tabs or control characters and was "
       "taken as the street line",
       "Boston              MA02108    "},
  };
  const std::string fitting = MakeLabels(30, /*unmarked=*/true);
  std::size_t lines_before = 0;
  for (std::size_t at = fitting.find("\r\n"); at != std::string::npos;
       at = fitting.find("\r\n", at + 2)) {
    ++lines_before;
  }
  const PieceOptions options{0, 4096, 16 * 1024, 64, GetParam()};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    const std::string labels = fitting + c.label + "\r\n\r\n" + fitting;
    std::string told = c.told;
    told.replace(told.find('N'), 1, "36");  // 5 records before and 30 labels that fit
    const std::string report = "labels.txt:" + std::to_string(lines_before + 1) + ": " + told +
                               "\nlabels.txt: 61 labels, " +
                               (told[0] == '*' ? "1 marked (*5 1)" : "0 marked") + "\n";
    const Reported plain = ImportWithReport(labels, nullptr);
    EXPECT_EQ(plain.report, report);
    EXPECT_EQ(plain.records.substr(30 * kRecordSize + kCity.offset, 31), c.city_state_zip_zip4);
    const Reported pieces = ImportWithReport(labels, &options);
    EXPECT_EQ(pieces.report, report);
    EXPECT_TRUE(pieces.records == plain.records);
    EXPECT_TRUE(ImportWithReport(labels, &options, /*told=*/false).records == plain.records);
  }
}

}  // namespace
}  // namespace pvx
