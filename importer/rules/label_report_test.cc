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

// The table is built at the first call and then shared by every test and import, which only read
// it through a const reference.
const StateTable& States() {
  static const StateTable states = InstalledStates();
  return states;
}

// What the report says of the block of `lines` as the block loop completes
// it after `lines_before` lines, its record built as the 7th of a conversion.
// With `findings` given, into it after Clear(), as a piece's findings are reused.
std::vector<LabelFinding> Noted(const std::vector<std::string>& lines, int lines_before = 0,
                                LabelFindings* findings = nullptr) {
  BlockAssembler assembler;
  assembler.KeepLinesAsRead();
  AssembleLabel(assembler, lines, States(), lines_before);
  LabelFindings fresh;
  LabelFindings& into = findings ? *findings : fresh;
  into.Clear();
  NoteLabel(assembler, 7, into);
  return {into.all().begin(), into.all().end()};
}

// `count` lines "Lk", the city line in place of the last one kept.
std::vector<std::string> Lines(int count, std::string_view city_line) {
  std::vector<std::string> lines;
  for (int k = 1; k <= count; ++k) lines.push_back(std::string("L").append(std::to_string(k)));
  // Lines(12, city) puts the city line tenth, in place of L10, and leaves L11 and L12 after it as
  // lines that are not kept. `count` must be at least 1, or the index falls before the first line.
  lines[std::min(count, kMaxLabelLines) - 1] = city_line;
  return lines;
}

// One doubt as NoteLabel() must find it: its kind, its line within the
// label, its words and its fields joined by commas.
struct Doubt {
  const char* kind;
  std::size_t line;
  std::string words;
  const char* fields;
};

std::string Joined(const std::vector<std::string_view>& fields) {
  std::string joined;
  for (const std::string_view field : fields) {
    if (!joined.empty()) joined += ',';
    joined += field;
  }
  return joined;
}

TEST(DescribeLabelTest, EveryCauseIsToldAtItsLineAndTheLineCountFirst) {
  const std::string company_41(41, 'C');
  const char* const kCityFields = "CITY,STATE,ZIP_CODE,ZIP4";
  const struct {
    const char* what;
    std::vector<std::string> lines;
    const char* marker;
    std::vector<Doubt> doubts;
  } kCases[] = {
      {"a cut company under the marker of the line count",
       {"Ann Lee", "Dept", "Sales", company_41, "1 Oak Rd", "Joliet IL 60431"},
       "*1",
       {{"too-many-lines", 1, "6 lines, more than 4; its line 2 went into no field", ""},
        {"field-cut", 3, "COMPANY cut from 41 to 30 bytes", "COMPANY"}}},
      {"five lines",
       Lines(5, "Joliet IL 60431"),
       "*1",
       {{"too-many-lines", 0, "5 lines, more than 4", ""}}},
      {"lines past the tenth",
       Lines(12, "Joliet IL 60431"),
       "*1",
       {{"too-many-lines", 1,
         "12 lines, more than 4; its lines 2 to 6 and 11 to 12 went into no field", ""}}},
      {"the eleventh line",
       Lines(11, "Joliet IL 60431"),
       "*1",
       {{"too-many-lines", 1, "11 lines, more than 4; its lines 2 to 6 and 11 went into no field",
         ""}}},
      {"one line",
       {"Boston"},
       "*2",
       {{"too-few-lines", 0, "1 line, fewer than 3", ""},
        {"no-state", 0, "the city line \"Boston\" holds no state", "CITY,STATE"},
        {"no-zip-code", 0, "the city line \"Boston\" holds no ZIP code", "ZIP_CODE"}}},
      {"two lines",
       {"Ann Lee", "Joliet IL 60431"},
       "*2",
       {{"too-few-lines", 0, "2 lines, fewer than 3", ""}}},
      {"a city line without a state",
       {"Ann Lee", "1 Oak Rd", "Springfeld,  XY1 12345"},
       "*5",
       {{"no-state", 2, "the city line \"Springfeld,  XY1 12345\" holds no state", "CITY,STATE"}}},
      {"a city line cut as it falls back",
       {"Ann Lee", "1 Oak Rd", "Some Very Long Place Name 12345"},
       "*5",
       {{"no-state", 2, "the city line \"Some Very Long Place Name 12345\" holds no state",
         "CITY,STATE"},
        {"field-cut", 2, "CITY cut from 31 to 20 bytes", "CITY"}}},
      {"names cut",
       {"Alexandra Catherine Elizabeth Smithsonian-Worthington", "1 Oak Rd", "Joliet IL 60431"},
       "*3",
       {{"field-cut", 0, "LAST_NAME cut from 23 to 20 bytes", "LAST_NAME"},
        {"field-cut", 0, "FIRST_NAME cut from 29 to 20 bytes", "FIRST_NAME"}}},
      {"a cut street and notes on their own lines",
       {"Ann Lee", "A note that is long enough to be cut where NOTES ends at sixty bytes on",
        "Acme", "1 Oak Road by the long and winding river bank", "Joliet IL 60431"},
       "*1",
       {{"too-many-lines", 0, "5 lines, more than 4", ""},
        {"field-cut", 3, "STREET cut from 45 to 35 bytes", "STREET"},
        {"field-cut", 1, "NOTES cut from 71 to 60 bytes", "NOTES"}}},
      {"no ZIP code",
       {"Ann Lee", "1 Oak Rd", "Boston MA 2108"},
       "",
       {{"zip-short", 2,
         "the city line \"Boston MA 2108\" ends in a ZIP code of 4 digits, 2108, not 5, as when "
         "a leading zero went astray: ZIP_CODE is empty",
         "ZIP_CODE"}}},
      {"ten digits",
       {"Ann Lee", "1 Oak Rd", "Ithaca NY 1485012345"},
       "",
       {{"zip-long", 2,
         "the city line \"Ithaca NY 1485012345\" has a ZIP code of 10 digits, of which ZIP_CODE "
         "holds 12345",
         "ZIP_CODE"}}},
      {"a city line told as it stands in the file",
       {"Ann Lee", "1 Oak Rd", "Portland,OR  97209"},
       "*5",
       {{"no-state", 2, "the city line \"Portland,OR  97209\" holds no state", "CITY,STATE"},
        {"comma-joined", 2, "the comma in \"Portland,OR\" was dropped, joining two words",
         kCityFields}}},
      {"control characters quoted as escapes",
       {"Ann Lee", "1 Oak Rd", "Boston\x01 MA\t02108"},
       "*5",
       {{"no-state", 2, "the city line \"Boston\\x01 MA\\t02108\" holds no state", "CITY,STATE"},
        {"tab-in-field", 2, "the tab in \"Boston\\x01 MA\\t02108\" is kept in CITY", "CITY"}}},
      {"doubts on three lines of one label",
       {"Al,Ng", "\t", "Lansing mi 48933"},
       "",
       {{"state-lower-case", 2,
         "the city line \"Lansing mi 48933\" gives the state \"mi\" in lower case, stored so",
         "STATE"},
        {"comma-joined", 0, "the comma in \"Al,Ng\" was dropped, joining two words",
         "LAST_NAME,FIRST_NAME"},
        {"control-line", 1,
         "line 2 \"\\t\" holds only tabs or control characters and was taken as the street line",
         "STREET"},
        {"name-comma", 0,
         "the name line \"Al,Ng\" holds a comma, as a name written last name first does: "
         "LAST_NAME holds \"AlNg\" and FIRST_NAME is empty",
         "LAST_NAME,FIRST_NAME"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<LabelFinding> findings = Noted(c.lines, 2);
    ASSERT_EQ(findings.size(), 1u);
    const LabelFinding& finding = findings[0];
    EXPECT_EQ(finding.line, 3u);
    EXPECT_EQ(finding.record, 7u);
    EXPECT_EQ(finding.marker, c.marker);
    ASSERT_EQ(finding.doubts.size(), c.doubts.size());
    for (std::size_t i = 0; i < c.doubts.size(); ++i) {
      const LabelDoubt& doubt = finding.doubts[i];
      SCOPED_TRACE(doubt.words);
      EXPECT_EQ(doubt.kind, c.doubts[i].kind);
      EXPECT_EQ(doubt.line, c.doubts[i].line);
      EXPECT_EQ(doubt.words, c.doubts[i].words);
      EXPECT_EQ(Joined(doubt.fields), c.doubts[i].fields);
      // The line a doubt is about is kept as it stands in the file, for the JSON form.
      EXPECT_EQ(finding.line_as_read(doubt.line), c.lines[doubt.line]);
    }
    // Only the lines that a doubt is about are kept.
    for (std::size_t i = 0; i < std::min<std::size_t>(c.lines.size(), kMaxLabelLines); ++i) {
      const bool told = std::any_of(c.doubts.begin(), c.doubts.end(),
                                    [i](const Doubt& doubt) { return doubt.line == i; });
      if (!told) {
        EXPECT_EQ(finding.line_as_read(i), "") << "line " << i;
      }
    }
  }
}

// A finding filled again holds nothing of the one before it, whatever room it keeps.
TEST(DescribeLabelTest, FindingsFilledAgainAreThoseOfTheirOwnLabel) {
  const std::vector<std::string> kLabels[] = {
      {"Ann Lee", "Dept", "Sales", std::string(41, 'C'), "1 Oak Rd", "Joliet IL 60431"},
      {"Ann Lee", "1 Oak Rd", "Boston MA 021B8"},
      {"Al,Ng", "\t", "Lansing mi 48933"},
      {"Boston"},
      {"Ann Lee", "1 Oak Rd", "Portland,OR  97209"},
  };
  LabelFindings reused;
  for (const auto& labels : {std::vector(std::begin(kLabels), std::end(kLabels)),
                             std::vector(std::rbegin(kLabels), std::rend(kLabels))}) {
    for (const std::vector<std::string>& lines : labels) {
      SCOPED_TRACE(lines.back());
      const std::vector<LabelFinding> fresh = Noted(lines);
      const std::vector<LabelFinding> again = Noted(lines, 0, &reused);
      ASSERT_EQ(fresh.size(), 1u);
      ASSERT_EQ(again.size(), 1u);
      EXPECT_EQ(again[0].line, fresh[0].line);
      EXPECT_EQ(again[0].marker, fresh[0].marker);
      EXPECT_EQ(again[0].lines_as_read, fresh[0].lines_as_read);
      EXPECT_EQ(again[0].line_starts, fresh[0].line_starts);
      ASSERT_EQ(again[0].doubts.size(), fresh[0].doubts.size());
      for (std::size_t i = 0; i < fresh[0].doubts.size(); ++i) {
        EXPECT_EQ(again[0].doubts[i].kind, fresh[0].doubts[i].kind);
        EXPECT_EQ(again[0].doubts[i].line, fresh[0].doubts[i].line);
        EXPECT_EQ(again[0].doubts[i].words, fresh[0].doubts[i].words);
        EXPECT_EQ(again[0].doubts[i].fields, fresh[0].doubts[i].fields);
      }
    }
  }
}

// Each label comes close to a doubt without raising one: nine digits are a ZIP code with its ZIP+4
// where ten would be noted, the comma in "1,000" stands between digits, the one after "Ithaca" is
// followed by a blank, and AP and MP are a military and a territory code.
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

// A finding of the label whose first line is `line`, with `doubts`, each
// about a line of the label that reads "Line K" (K from 0).
LabelFinding Finding(std::uint64_t line, std::uint64_t record, const char* marker,
                     std::vector<LabelDoubt> doubts) {
  LabelFinding finding{line, record, marker, std::move(doubts), {}, {}};
  for (std::size_t i = 0; i < finding.line_starts.size() - 1; ++i) {
    finding.lines_as_read += "Line " + std::to_string(i);
    finding.line_starts[i + 1] = static_cast<std::uint32_t>(finding.lines_as_read.size());
  }
  return finding;
}

TEST(LabelReportTest, EachDoubtIsToldAtItsOwnLineAcrossTellsAndTheSummaryCountsEachMarker) {
  MemoryOutput errors;
  LabelReport report("labels.txt", errors);
  const LabelFinding first[] = {
      Finding(1, 0, "*2", {{"too-few-lines", 0, "1 line, fewer than 3", {}}}),
      Finding(9, 2, "", {{"no-zip-code", 2, "the city line \"X Y 1\" holds no ZIP code", {}}})};
  report.Tell(first, 40, 3);
  report.PassLines(12);
  const LabelFinding second[] = {
      Finding(2, 1, "*5",
              {{"no-state", 2, "the city line \"X\" holds no state", {}},
               {"comma-joined", 0, "the comma in \"A,B\" was dropped, joining two words", {}}}),
      Finding(6, 3, "*2", {{"too-few-lines", 0, "2 lines, fewer than 3", {}}})};
  report.Tell(second, 43, 4);
  report.Finish();
  EXPECT_TRUE(report.any_marked());
  EXPECT_EQ(errors.bytes(),
            "labels.txt:1: *2 record 41: 1 line, fewer than 3\n"
            "labels.txt:11: note: record 43: the city line \"X Y 1\" holds no ZIP code\n"
            "labels.txt:16: *5 record 45: the city line \"X\" holds no state\n"
            "labels.txt:14: *5 record 45: the comma in \"A,B\" was dropped, joining two words\n"
            "labels.txt:18: *2 record 47: 2 lines, fewer than 3\n"
            "labels.txt: 7 labels, 3 marked (*2 2, *5 1), 1 noted\n");
}

TEST(LabelReportTest, NoteOfTheFileFollowsTheLabelsToldAndPrecedesTheSummary) {
  MemoryOutput errors;
  LabelReport report("labels.txt", errors);
  const LabelFinding finding[] = {
      Finding(1, 0, "*2", {{"too-few-lines", 0, "1 line, fewer than 3", {}}})};
  report.Tell(finding, 0, 2);
  report.NoteFile("read as UTF-8");
  report.Finish();
  EXPECT_EQ(errors.bytes(),
            "labels.txt:1: *2 record 1: 1 line, fewer than 3\n"
            "labels.txt: note: read as UTF-8\n"
            "labels.txt: 2 labels, 1 marked (*2 1)\n");
}

// The rules see code page 437; the report is read on a UTF-8 terminal.
TEST(LabelReportTest, CodePage437IsToldInUtf8) {
  MemoryOutput errors;
  LabelReport report("labels.txt", errors, "contact");
  const LabelFinding finding[] = {
      Finding(3, 0, "*5",
              {{"no-state", 1, "the city line \"Saint-\x90tienne \xE1\xB0\" holds no state", {}}})};
  report.Tell(finding, 0, 1);
  report.NoteAt("Sheet1!C4", 2, "Ort \x94 was the number 42, read as 00042");
  report.NoteFile(
      "read no field from Stra\xC3\x9F"
      "e");  // UTF-8 already
  report.Finish();
  EXPECT_EQ(
      errors.bytes(),
      "labels.txt:4: *5 record 1: the city line \"Saint-\xC3\x89tienne \xC3\x9F\xE2\x96\x91\" "
      "holds no state\n"
      "labels.txt:Sheet1!C4: note: record 2: Ort \xC3\xB6 was the number 42, read as 00042\n"
      "labels.txt: note: read no field from Stra\xC3\x9F"
      "e\n"
      "labels.txt: 1 contact, 1 marked (*5 1), 1 noted\n");
}

TEST(LabelReportTest, JsonFormTellsEachDoubtAsOneObjectALine) {
  MemoryOutput errors;
  LabelReport report("dir/\"odd\"\\\xFF.txt", errors, "label", ReportForm::kJson);
  const std::vector<std::string_view> city{kCity.name, kState.name};
  // Its line 2 alone is kept, as NoteLabel() keeps the lines its doubts are about.
  LabelFinding marked{5,
                      1,
                      "*5",
                      {{"no-state", 2, "the city line \"M\x81nchen\\t\" holds no state", city}},
                      "M\x81nchen\t\x01"};
  for (std::size_t i = 3; i < marked.line_starts.size(); ++i) {
    marked.line_starts[i] = static_cast<std::uint32_t>(marked.lines_as_read.size());
  }
  const LabelFinding findings[] = {
      Finding(1, 0, "", {{"zip-long", 0, "six digits", {kZipCode.name}}}), marked};
  report.Tell(findings, 9, 3);
  report.NoteAt("12", 12, "ZIP_CODE was the number 2139, read as 02139");
  report.NoteAt("Sheet1!C12", 13, "NOTES cut");
  report.NoteFile("read as UTF-8 (2 letters)", "charset");
  report.Finish();
  const std::string file = "{\"file\":\"dir/\\\"odd\\\"\\\\\xEF\xBF\xBD.txt\",";
  EXPECT_EQ(errors.bytes(),
            file +
                "\"line\":1,\"record\":10,\"kind\":\"zip-long\",\"marker\":null,"
                "\"text\":\"Line 0\",\"fields\":[\"ZIP_CODE\"],\"message\":\"six digits\"}\n" +
                file +
                "\"line\":7,\"record\":11,\"kind\":\"no-state\",\"marker\":\"*5\","
                "\"text\":\"M\xC3\xBCnchen\\t\\u0001\",\"fields\":[\"CITY\",\"STATE\"],"
                "\"message\":\"the city line \\\"M\xC3\xBCnchen\\\\t\\\" holds no state\"}\n" +
                file +
                "\"line\":12,\"record\":12,\"kind\":\"list-note\",\"marker\":null,\"text\":null,"
                "\"fields\":[],\"message\":\"ZIP_CODE was the number 2139, read as 02139\"}\n" +
                file +
                "\"line\":\"Sheet1!C12\",\"record\":13,\"kind\":\"list-note\",\"marker\":null,"
                "\"text\":null,\"fields\":[],\"message\":\"NOTES cut\"}\n" +
                file +
                "\"line\":null,\"record\":null,\"kind\":\"charset\",\"marker\":null,\"text\":null,"
                "\"fields\":[],\"message\":\"read as UTF-8 (2 letters)\"}\n" +
                file +
                "\"kind\":\"summary\",\"labels\":3,\"marked\":1,\"noted\":3,"
                "\"markers\":{\"*5\":1}}\n");
}

TEST(LabelReportTest, JsonStringsKeepValidUtf8AndReplaceEveryInvalidByte) {
  // Each text and its JSON string; the text is valid UTF-8 where the string holds no U+FFFD.
  const std::pair<std::string_view, std::string_view> kCases[] = {
      {"plain", "\"plain\""},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"a\x80z", "\"a\xEF\xBF\xBDz\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // an overlong "/"
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // cut short at the end
      {"\r\n\b\x7F", "\"\\r\\n\\u0008\\u007f\""},
  };
  for (const auto& [text, json] : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    std::string out;
    AppendJsonString(out, text);
    EXPECT_EQ(out, json);
    EXPECT_EQ(IsValidUtf8(text), json.find("\xEF\xBF\xBD") == std::string_view::npos);
  }
}

// The last line of the report on `tell`, which tells of labels or contacts, in `form`.
template <typename Tell>
std::string SummaryOf(ReportForm form, std::string_view noun, Tell&& tell) {
  MemoryOutput errors;
  LabelReport report("l.txt", errors, noun, form);
  tell(report);
  report.Finish();
  const std::string bytes = errors.bytes();
  return bytes.substr(bytes.rfind('\n', bytes.size() - 2) + 1);
}

// The summary counts a record noted once however many notes it has, and a
// marked label's doubts not at all; none noted adds nothing to the text form.
TEST(LabelReportTest, SummaryCountsEachRecordNotedOnceAndNoMarkedLabel) {
  const LabelFinding marked =
      Finding(1, 0, "*5", {{"no-state", 2, "no state", {}}, {"zip-long", 2, "six digits", {}}});
  const LabelFinding noted_twice = Finding(
      5, 1, "", {{"zip-long", 2, "six digits", {}}, {"comma-joined", 0, "comma dropped", {}}});
  const LabelFinding noted_once = Finding(9, 2, "", {{"zip-long", 2, "six digits", {}}});
  const struct {
    const char* what;
    std::vector<LabelFinding> findings;
    const char* text;
    const char* json;  // what follows "labels":3, in the summary object
  } kCases[] = {
      {"a marked label with doubts",
       {marked},
       "3 labels, 1 marked (*5 1)",
       "\"marked\":1,\"noted\":0,\"markers\":{\"*5\":1}}"},
      {"labels noted twice and once",
       {marked, noted_twice, noted_once},
       "3 labels, 1 marked (*5 1), 2 noted",
       "\"marked\":1,\"noted\":2,\"markers\":{\"*5\":1}}"},
      {"nothing told", {}, "3 labels, 0 marked", "\"marked\":0,\"noted\":0,\"markers\":{}}"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto tell = [&c](LabelReport& report) { report.Tell(c.findings, 0, 3); };
    EXPECT_EQ(SummaryOf(ReportForm::kText, "label", tell), "l.txt: " + std::string(c.text) + "\n");
    EXPECT_EQ(
        SummaryOf(ReportForm::kJson, "label", tell),
        "{\"file\":\"l.txt\",\"kind\":\"summary\",\"labels\":3," + std::string(c.json) + "\n");
  }
  // A contact is noted once for its notes, whatever its MAIL_LIST holds, as
  // a run without a report counts the contacts noted.
  std::string records(3 * kRecordSize, ' ');
  records.replace(kMailList.offset, 2, "*5");
  const auto tell = [&records](LabelReport& report) {
    report.NoteAt("2", 1, "NOTES cut from 75 to 60 bytes");
    report.NoteAt("2", 1, "MAIL_LIST cut from 12 to 10 bytes");
    report.NoteAt("4", 3, "NOTES held a line end, written as a blank");
    report.CountRecords({reinterpret_cast<const std::uint8_t*>(records.data()), records.size()});
  };
  EXPECT_EQ(SummaryOf(ReportForm::kText, "contact", tell),
            "l.txt: 3 contacts, 1 marked (*5 1), 2 noted\n");
  EXPECT_EQ(SummaryOf(ReportForm::kJson, "contact", tell),
            "{\"file\":\"l.txt\",\"kind\":\"summary\",\"contacts\":3,\"marked\":1,\"noted\":2,"
            "\"markers\":{\"*5\":1}}\n");
}

TEST(LabelReportTest, NoMarkedLabelGivesTheSummaryAlone) {
  MemoryOutput errors;
  LabelReport report("-", errors);
  // An empty batch of findings still counts its label. The summary then uses the singular and
  // leaves out the brackets, as there is no marker to list.
  report.Tell({}, 0, 1);
  report.Finish();
  EXPECT_FALSE(report.any_marked());
  EXPECT_EQ(errors.bytes(), "-: 1 label, 0 marked\n");
}

// The first line of every label of `labels`, counted from 1 by the line ends
// CR LF, CR and LF, and its lines; a label is a run of lines that are not
// blanks only.
struct LabelLines {
  std::uint64_t first;
  std::uint64_t count;
};
std::vector<LabelLines> LinesOfLabels(std::string_view labels) {
  std::vector<LabelLines> label_lines;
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
    if (!blank && !in_label) label_lines.push_back({line, 0});
    if (!blank) ++label_lines.back().count;
    in_label = !blank;
    if (end && blank) break;
    if (c == '\r' && at + 1 < labels.size() && labels[at + 1] == '\n') ++at;
    ++line;
    blank = true;
  }
  return label_lines;
}

std::string Trimmed(std::string_view records, std::size_t index, Field field) {
  std::string text(records.substr(index * kRecordSize + field.offset, field.width));
  // In a field of blanks only, find_last_not_of() gives npos, and npos + 1 wraps to 0, so the
  // whole text is erased. An empty result thus means that the field holds nothing.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// What one import left behind, copied out of the memory outputs so that it outlives them and two
// runs can be compared.
struct Reported {
  std::string records;
  // Empty when the import ran without a report.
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
    // A null pointer is how both import functions are told to make no report.
    LabelReport* const told_to = told ? &report : nullptr;
    // Both paths get the same 5 as the records already there, so the first label becomes record 6.
    const ImportResult result =
        options ? ImportLabelsInPieces(in, States(), 5, out, writer, progress, *options, told_to)
                : ImportLabels(in, States(), 5, writer, progress, told_to);
    EXPECT_EQ(result.status, ImportStatus::kDone);
    // The writer may still hold records in its buffer, so they are flushed before the bytes of
    // `out` are read below.
    EXPECT_EQ(writer.Flush(), 0);
    marked = result.marked;
  }
  // Finish() writes a summary even when nothing was told, so it is left out for a run without a
  // report, whose text must stay empty.
  if (told) report.Finish();
  return {out.bytes(), errors.bytes(), marked};
}

// The lines of `text`, without their line ends; the last may have none.
std::vector<std::string> LinesOf(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The report tells the records in file order, every marked record and every
// other one without a ZIP code, each on one line or more, and notes of other
// records, each line at a line of its label and with the record's marker,
// and nothing else; the summary, and the import's count of the records
// written, count the records and their markers; the summary also counts
// the records noted.
void ExpectReportOfTheRecords(const Reported& reported, const std::vector<LabelLines>& labels) {
  const std::size_t count = reported.records.size() / kRecordSize;
  ASSERT_EQ(labels.size(), count);
  std::map<std::string, int> markers;
  const std::vector<std::string> lines = LinesOf(reported.report);
  ASSERT_FALSE(lines.empty());
  std::size_t told = 0;   // the report's lines seen
  std::size_t noted = 0;  // the records told of without a marker
  for (std::size_t i = 0; i < count; ++i) {
    const std::string marker = Trimmed(reported.records, i, kMailList);
    const bool no_zip_code = Trimmed(reported.records, i, kZipCode).empty();
    if (!marker.empty()) ++markers[marker];
    const std::string record = " " + std::string(marker.empty() ? "note:" : marker) + " record " +
                               std::to_string(5 + i + 1) + ": ";
    const std::size_t first = told;
    for (; told + 1 < lines.size() && lines[told].find(record) != std::string::npos; ++told) {
      const std::string& line = lines[told];
      const std::uint64_t at = std::stoull(line.substr(line.find(':') + 1));
      EXPECT_TRUE(at >= labels[i].first && at < labels[i].first + labels[i].count &&
                  line.find(": " + record.substr(1)) != std::string::npos &&
                  line.size() > line.find(record) + record.size())
          << line << "\nexpected in lines " << labels[i].first << " to "
          << labels[i].first + labels[i].count - 1 << " as" << record;
    }
    if (!marker.empty() || no_zip_code) {
      EXPECT_GT(told, first) << "nothing told of record" << record << "at line " << labels[i].first;
    }
    if (marker.empty() && told > first) ++noted;
  }
  std::string summary = "labels.txt: " + std::to_string(count) + " labels, ";
  int marked = 0;
  std::string each;
  for (const auto& [marker, n] : markers) {
    marked += n;
    each += (each.empty() ? "" : ", ") + marker + " " + std::to_string(n);
  }
  summary += std::to_string(marked) + " marked" + (each.empty() ? "" : " (" + each + ")") +
             (noted == 0 ? "" : ", " + std::to_string(noted) + " noted");
  EXPECT_EQ(MarkedLabelsInWords(reported.marked), std::to_string(marked) + " of " +
                                                      std::to_string(count) + " labels marked (" +
                                                      each + "); --report names them");
  EXPECT_EQ(told + 1, lines.size()) << "told of no record: " << lines[told];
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
    ExpectReportOfTheRecords(plain, LinesOfLabels(labels));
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
  // Makes sure that all the labels were converted, so that the short report below cannot come from
  // an import that stopped early.
  EXPECT_EQ(reported.records.size(), 20000 * kRecordSize);
  EXPECT_EQ(reported.report, "labels.txt: 20000 labels, 0 marked\n");
}

// The notes run on every line kernel; one that this CPU cannot run is skipped.
class NotesTest : public testing::TestWithParam<Kernel> {
 protected:
  // A skip raised in SetUp() keeps the test body from running, so no instruction of a kernel that
  // the CPU lacks is reached.
  void SetUp() override {
    if (!CpuRuns(GetParam())) {
      GTEST_SKIP() << "this CPU cannot run the " << KernelName(GetParam()) << " kernel";
    }
  }
};

// The kernel's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kernels, NotesTest, testing::ValuesIn(kKernels),
                         [](const auto& info) { return std::string(KernelName(info.param)); });

// Each label among labels that fit, so that the vector kernels take the
// blocks around it: the report's line of it, the same on the plain path and
// in pieces, and its record's fields, the same with a report and without.
TEST_P(NotesTest, DoubtsAreNotedWithTheRecordAsTheRulesGaveIt) {
  const struct {
    const char* label;
    std::size_t line;  // the label's line (from 0) that the report names
    const char* told;  // the report's lines, each after "labels.txt:LINE: "
    const char* city_state_zip_zip4;
  } kCases[] = {
      {"Al Ng\r\n1 Oak Rd\r\nBoston MA 021080", 2,
       "note: record N: the city line \"Boston MA 021080\" has a ZIP code of 6 digits, of which "
       "ZIP_CODE holds 21080",
       "Boston              MA21080    "},
      {"Al Ng\r\n1 Oak Rd\r\nBoston MA 0210812", 2,
       "note: record N: the city line \"Boston MA 0210812\" has a ZIP code of 7 digits, of which "
       "ZIP_CODE holds 10812",
       "Boston              MA10812    "},
      {"Al Ng\r\n1 Oak Rd\r\nBoston MA 02108123", 2,
       "note: record N: the city line \"Boston MA 02108123\" has a ZIP code of 8 digits, of which "
       "ZIP_CODE holds 08123",
       "Boston              MA08123    "},
      {"Al Ng\r\n1 Oak Rd\r\nBoston MA 021080-1234", 2,
       "note: record N: the city line \"Boston MA 021080-1234\" has a ZIP code of 6 digits, of "
       "which ZIP_CODE holds 21080",
       "Boston              MA210801234"},
      {"Al Ng\r\n1 Oak Rd\r\nBoston MA 2108-1234", 2,
       "note: record N: the city line \"Boston MA 2108-1234\" ends in a ZIP code of 4 digits, "
       "2108, not 5, as when a leading zero went astray: ZIP_CODE is empty and ZIP4 holds 1234",
       "Boston              MA     1234"},
      {"Al Ng\r\n1 Oak Rd\r\nSpringfeld XY 12345", 2,
       "note: record N: the city line \"Springfeld XY 12345\" gives the state \"XY\", which is no "
       "US state, territory or military code",
       "Springfeld          XY12345    "},
      {"Al Ng\r\n1 Oak Rd\r\nLansing mi 48933", 2,
       "note: record N: the city line \"Lansing mi 48933\" gives the state \"mi\" in lower case, "
       "stored so",
       "Lansing             mi48933    "},
      {"Al Ng\r\n1 Oak Rd\r\nPeoria Il 61602", 2,
       "note: record N: the city line \"Peoria Il 61602\" gives the state \"Il\" in lower case, "
       "stored so",
       "Peoria              Il61602    "},
      {"Al Ng\r\n1 Oak Rd\r\nPortland,OR 97209", 2,
       "*5 record N: the city line \"Portland,OR 97209\" holds no state\n"
       "*5 record N: the comma in \"Portland,OR\" was dropped, joining two words",
       "PortlandOR 97209      97209    "},
      {"Al,Ng\r\n1 Oak Rd\r\nPortland OR 97209", 0,
       "note: record N: the comma in \"Al,Ng\" was dropped, joining two words\n"
       "note: record N: the name line \"Al,Ng\" holds a comma, as a name written last name "
       "first does: LAST_NAME holds \"AlNg\" and FIRST_NAME is empty",
       "Portland            OR97209    "},
      {"\t\r\n1 Oak Rd\r\nPortland OR 97209", 0,
       "note: record N: line 1 \"\\t\" holds only tabs or control characters and was taken as "
       "the name line",
       "Portland            OR97209    "},
      {"Al Ng\r\n\x01 \x02\r\nBoston MA 02108", 1,
       "note: record N: line 2 \"\\x01 \\x02\" holds only tabs or control characters and was "
       "taken as the street line",
       "Boston              MA02108    "},
      {"Al Ng\r\n1 Oak Rd\r\nSaint-\x90tienne XY 42000", 2,
       "note: record N: the city line \"Saint-\xC3\x89tienne XY 42000\" gives the state \"XY\", "
       "which is no US state, territory or military code",
       "Saint-\x90tienne       XY42000    "},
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
    std::string report;
    for (std::string told : LinesOf(c.told)) {
      told.replace(told.find('N'), 1, "36");  // 5 records before and 30 labels that fit
      report += "labels.txt:" + std::to_string(lines_before + 1 + c.line) + ": " + told + "\n";
    }
    report += std::string("labels.txt: 61 labels, ") +
              (c.told[0] == '*' ? "1 marked (*5 1)" : "0 marked, 1 noted") + "\n";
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
