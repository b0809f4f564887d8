// The report of labels converted by every kernel against the plain path's:
// the labels that the sieve finds quiet must be those that the report has
// nothing to say of, so that the report's bytes are the same, wherever a
// label lies among the kernels' words and however much room for records
// each conversion has.
#include "importer/pieces/short_block_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "bench/label_generator.h"
#include "common/contact_record.h"
#include "common/memory_file.h"
#include "importer/pieces/kernel_choice.h"
#include "importer/rules/label_importer.h"
#include "importer/rules/label_report.h"
#include "tests/label_test_support.h"

namespace pvx {
namespace {

const StateTable& States() {
  static const StateTable states = InstalledStates();
  return states;
}

struct Converted {
  std::string records;
  std::string report;
};

Converted PlainReport(std::string_view labels) {
  MemoryInput in(labels);
  MemoryOutput out;
  MemoryOutput screen;
  Console console(screen, /*is_terminal=*/false);
  ProgressRow progress(console, 14, 14, " ", " ");
  MemoryOutput errors;
  LabelReport report("labels", errors);
  {
    BufferedWriter writer(out, 64 * kRecordSize);
    EXPECT_EQ(ImportLabels(in, States(), 0, writer, progress, &report).status, ImportStatus::kDone);
    EXPECT_EQ(writer.Flush(), 0);
  }
  report.Finish();
  return {out.bytes(), errors.bytes()};
}

// `labels` converted on `kernel` with room for `room` records at a time, the
// report told of each conversion as the writer of the pieces tells it.
Converted KernelReport(Kernel kernel, std::string_view labels, std::size_t room) {
  MemoryOutput errors;
  LabelReport report("labels", errors);
  Converted converted;
  std::string records(room * kRecordSize, '\0');
  LabelFindings findings;
  for (std::size_t at = 0; at < labels.size();) {
    const PieceResult result = ConvertPieceOn(
        kernel, {reinterpret_cast<const std::uint8_t*>(labels.data()) + at, labels.size() - at},
        States(), {reinterpret_cast<std::uint8_t*>(records.data()), records.size()}, &findings);
    report.Tell(findings.all(), static_cast<std::int64_t>(converted.records.size() / kRecordSize),
                result.records);
    report.PassLines(result.lines);
    converted.records.append(records, 0, result.records * kRecordSize);
    EXPECT_GT(result.consumed, 0u);
    if (result.consumed == 0) break;
    at += result.consumed;
  }
  report.Finish();
  converted.report = errors.bytes();
  return converted;
}

// Labels that the report has something to say of, each but one among the
// lines that no doubt would be told of, so that a sieve that passes over any
// of them drops its words.
const char* const kTellingLabels[] = {
    // Markers.
    "Ann Lee\r\n1 Oak Rd\r\nBoston",
    "Ann Lee\r\n1 Oak Rd\r\nA Very Long City Name Here MA 02108",
    "Chicago IL 60601",
    "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\nChicago IL 60601",
    // The city line: ZIP codes and ZIP+4s of the wrong shape, no ZIP code,
    // a state of no US code or in lower case, a ZIP code of another state.
    "Ann Lee\r\n1 Oak Rd\r\nNew York NY 10001-12345",
    "Ann Lee\r\n1 Oak Rd\r\nNew York NY 10001-123",
    "Ann Lee\r\n1 Oak Rd\r\nNew York NY 10001 1234",
    "Ann Lee\r\n1 Oak Rd\r\nSpringfield IL 6270",
    "Ann Lee\r\n1 Oak Rd\r\nSpringfield IL 627",
    "Ann Lee\r\n1 Oak Rd\r\nSpringfield IL 627-1234",
    "Ann Lee\r\n1 Oak Rd\r\nDenver CO",
    "Ann Lee\r\n1 Oak Rd\r\nIthaca NY 1485012345",
    "Ann Lee\r\n1 Oak Rd\r\nIthaca NY 148501234",
    "Ann Lee\r\n1 Oak Rd\r\nSpringfield il 62701",
    "Ann Lee\r\n1 Oak Rd\r\nAnytown XY 12345",
    "Ann Lee\r\n1 Oak Rd\r\nAustin TX 02139",
    "Ann Lee\r\n1 Oak Rd\r\nAustin Texas 02139-1234",
    "Ann Lee\r\n1 Oak Rd\r\nAustin TX, 02139,",
    "Ann Lee\r\n1 Oak Rd\r\nBoston MA 02108 ,",
    // Abroad.
    "Ann Lee\r\n1 King St\r\nToronto ON M5V 2T6",
    "Ann Lee\r\n1 King St\r\nToronto ON M5V2T6",
    "Ann Lee\r\n1 King St\r\nToronto ON M5V 2T6\r\nCANADA",
    "Ann Lee\r\n1 King St\r\nMexico",
    // Names: suffixes with and without dots, commas.
    "Robert L. Vance Jr.\r\n1 Oak Rd\r\nBoston MA 02108",
    "Robert Vance III\r\n1 Oak Rd\r\nBoston MA 02108",
    "Robert Vance P.h.D.\r\n1 Oak Rd\r\nBoston MA 02108",
    "Robert Vance, MD\r\n1 Oak Rd\r\nBoston MA 02108",
    "Smith, John\r\n1 Oak Rd\r\nBoston MA 02108",
    "Smith ,John\r\n1 Oak Rd\r\nBoston MA 02108",
    "Smith,\r\n1 Oak Rd\r\nBoston MA 02108",
    // Phone numbers in text fields, with and without a word in front.
    "Ann Lee\r\n617-555-1234\r\n1 Oak Rd\r\nBoston MA 02108",
    "Ann Lee\r\nTel: (617) 555-1234\r\n1 Oak Rd\r\nBoston MA 02108",
    "Ann Lee\r\nAcme\r\nPh,617.555.1234\r\n1 Oak Rd\r\nBoston MA 02108",
    "Ann Lee\r\n555-1234\r\nBoston MA 02108",
    "6175551234\r\n1 Oak Rd\r\nBoston MA 02108",
    // Tabs and other control characters, and lines of them alone.
    "Ann Lee\r\n1\tOak Rd\r\nBoston MA 02108",
    "Ann\tLee\r\n1 Oak Rd\r\nBoston MA 02108",
    "Ann Lee\r\n1 Oak Rd\r\nBoston MA\t02108",
    "Ann Lee\r\n\t\t\r\n1 Oak Rd\r\nBoston MA 02108",
    "Ann Lee\r\n1 Oak\x7FRd\r\nBoston MA 02108",
    "Ann Lee\r\n\x01\r\nBoston MA 02108",
    // Commas that join two words.
    "Ann Lee\r\n1 Oak,Rd\r\nBoston MA 02108",
    "Ann Lee\r\nAcme,,Inc\r\n1 Oak Rd\r\nBoston MA 02108",
    "Ann Lee\r\n1 Oak Rd\r\nBoston,MA 02108",
    "Ann Lee\r\n1 Oak Rd\r\nBoston MA,02108",
};

// Labels that a sieve must not take for telling ones: a comma between
// digits or beside a blank, digits in a street and a company.
const char* const kQuietLabels[] = {
    "Ann Lee\r\n1,000 Oak Rd\r\nBoston MA 02108",
    "Ann Lee\r\n1 Oak Rd\r\nBoston , MA ,02108-1234",
    "Ann Lee\r\nRoute 66 Diner\r\n1 Oak Rd\r\nBoston Massachusetts 02108",
};

// The blocks of `blocks`, each behind `before` unmarked labels, the line
// ends `line_end`.
std::string AmongUnmarked(const std::vector<std::string>& blocks, std::size_t before,
                          std::string_view line_end) {
  const std::string unmarked = MakeLabels(before * blocks.size() + 200, /*unmarked=*/true);
  std::string labels;
  std::size_t at = 0;
  for (const std::string& block : blocks) {
    for (std::size_t i = 0; i < before; ++i) {
      const std::size_t next = unmarked.find("\r\n\r\n", at) + 4;
      labels.append(unmarked, at, next - at);
      at = next;
    }
    labels += block + "\r\n\r\n";
  }
  return WithLineEnds(labels + unmarked.substr(at), line_end);
}

class ReportOnEveryKernelTest : public testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override {
    if (!CpuRuns(GetParam())) {
      GTEST_SKIP() << "this CPU cannot run the " << KernelName(GetParam()) << " kernel";
    }
  }

  void ExpectThePlainReport(std::string_view labels) {
    const Converted plain = PlainReport(labels);
    for (const std::size_t room : {std::size_t{1}, std::size_t{7}, std::size_t{100000}}) {
      SCOPED_TRACE(testing::Message() << "room for " << room << " records");
      const Converted kernel = KernelReport(GetParam(), labels, room);
      EXPECT_EQ(kernel.records, plain.records);
      EXPECT_EQ(kernel.report, plain.report);
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Kernels, ReportOnEveryKernelTest, testing::ValuesIn(kKernels),
                         [](const testing::TestParamInfo<Kernel>& info) {
                           return std::string(KernelName(info.param));
                         });

TEST_P(ReportOnEveryKernelTest, GeneratedLabelsGiveThePlainReport) {
  const struct {
    const char* what;
    std::string labels;
  } kFiles[] = {{"messy", MakeMessyLabels(3000)},
                {"tidy", MakeLabels(3000)},
                {"unmarked", MakeLabels(3000, /*unmarked=*/true)}};
  for (const auto& file : kFiles) {
    for (const std::string_view line_end : {"\r\n", "\n", "\r"}) {
      SCOPED_TRACE(testing::Message() << file.what << ", line end " << line_end.size());
      ExpectThePlainReport(WithLineEnds(file.labels, line_end));
    }
  }
}

TEST_P(ReportOnEveryKernelTest, EachTellingLabelAmongQuietOnesGivesThePlainReport) {
  std::vector<std::string> blocks(std::begin(kTellingLabels), std::end(kTellingLabels));
  blocks.insert(blocks.end(), std::begin(kQuietLabels), std::end(kQuietLabels));
  // One to three labels before each, so that each lies at many places of
  // the kernels' words and windows.
  for (const std::size_t before : {1, 2, 3}) {
    for (const std::string_view line_end : {"\r\n", "\n"}) {
      SCOPED_TRACE(testing::Message() << before << " before each, line end " << line_end.size());
      ExpectThePlainReport(AmongUnmarked(blocks, before, line_end));
    }
  }
}

// The sieve must tell the quiet labels from the others, not send every one
// to the field rules' kernel: a record that it finds quiet is left as the
// kernel wrote it, which a mark in its LeadWord, where every record built
// holds 0, shows.
TEST(ShortBlockReportTest, UnmarkedLabelsAreFoundQuietAndNotConvertedAgain) {
  const std::string labels = MakeLabels(500, /*unmarked=*/true) + kTellingLabels[0] + "\r\n\r\n";
  const std::string text = labels + std::string(200, '\n');
  const Converted plain = PlainReport(labels);
  std::vector<std::uint8_t> room(plain.records.begin(), plain.records.end());
  const std::size_t records = room.size() / kRecordSize;
  ASSERT_EQ(records, 501u);
  for (std::size_t at = 0; at < room.size(); at += kRecordSize) room[at] = 0xEE;
  LabelFindings findings;
  const std::uint64_t lines =
      DescribeShortBlocks({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                          labels.size(), records, States(), room, {10, 5}, findings);
  EXPECT_EQ(lines, static_cast<std::uint64_t>(std::count(labels.begin(), labels.end(), '\n')));
  for (std::size_t record = 0; record + 1 < records; ++record) {
    ASSERT_EQ(room[record * kRecordSize], 0xEE) << "record " << record << " converted again";
  }
  EXPECT_EQ(room[(records - 1) * kRecordSize], 0);
  ASSERT_EQ(findings.all().size(), 1u);
  EXPECT_EQ(findings.all()[0].line, 10 + lines - 3);
  EXPECT_EQ(findings.all()[0].record, 5u + records - 1);
}

}  // namespace
}  // namespace pvx
