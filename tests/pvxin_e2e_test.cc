// pvxin as a user runs it: the real binary in a folder of its own, with a
// copy of the state-name table, output redirected.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/label_generator.h"
#include "tests/e2e_support.h"

namespace pvx {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using e2e::ReadFile;
using e2e::WriteFile;

// Runs the built pvxin as a child process in a temporary folder and compares its exit status,
// output, error text and the bytes of the contact file with values spelled out here. PvxinTest
// supplies the folder and the runner; the append, refusal and stream fixtures derive from it and
// put further files in place or compute expected records first. A run adds to a contact file that
// already exists, so the loops that convert labels case by case remove that file before a run.
// Expected output is joined from the banner, the heading and whatever a case adds.
constexpr std::size_t kRecordSize = 218;

const std::string kBanner =
    "\nParvenox File Conversion Utility\nFor use with PVX version 1.4\n"
    "Converts ASCII label files to .PVX files\n\n";
const std::string kFormating = "Formating New Records\nRecord Number";

const fs::path kFixtures = PVX_FIXTURES;
// Built from kFixtures, so it has to stay below it: strings and paths at namespace scope in one
// source file are initialized in the order they are defined.
const fs::path kThreeLabels = kFixtures / "labels" / "three_labels.txt";
const fs::path kUnfinishedLabel = kFixtures / "labels" / "unfinished_label.txt";

// GoogleTest makes a new fixture object for each test, so each test gets its own dir_, and files
// left by one test are not seen by another.
class PvxinTest : public testing::Test {
 protected:
  // The table goes into the folder the program runs in, under the name it looks for there. A test
  // that needs the table absent or damaged removes or overwrites this copy, never the one the
  // build made.
  void SetUp() override { fs::copy_file(PVX_STATE_TABLE, dir_ / "STATEDAT.AAA"); }

  // Names in `args` are relative to the test's folder, which is the working directory. No input is
  // given, so tests that feed standard input call e2e::Run themselves or go through a shell.
  e2e::RunResult Pvxin(const std::vector<std::string>& args) {
    return e2e::Run(PVXIN_PATH, args, {.cwd = dir_.path(), .input = std::nullopt});
  }

  // fs::copy_file without options throws when the target exists, so a name can be filled this way
  // just once in a test.
  void CopyFixture(const fs::path& fixture, const std::string& name) {
    fs::copy_file(fixture, dir_ / name);
  }

  // The names in the test's folder.
  std::set<std::string> Files() {
    // A set, so that the order in which the directory is listed does not matter to a comparison.
    // The listing does not go down into subfolders: a folder shows up as one name and its contents
    // have to be checked separately.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  e2e::TempDir dir_;
};

TEST_F(PvxinTest, ThreeLabelsGiveThreeRecordsAndTheTranscriptReadsLikeTheScreen) {
  CopyFixture(kThreeLabels, "labels.txt");
  const e2e::RunResult run = Pvxin({"labels.txt", "contacts.pvx"});
  EXPECT_EQ(run.exit_status, 0);
  // No cursor control: the last number once, in column 14, then the line end.
  EXPECT_EQ(run.output, kBanner + kFormating + " 3 \n");
  const std::string records = ReadFile(dir_ / "contacts.pvx");
  ASSERT_EQ(records.size(), 3 * kRecordSize);

  std::string first;
  first += std::string(2, '\0');
  first += "Thornbury           ";                      // LAST_NAME
  first += "Margaret A.         ";                      // FIRST_NAME
  first += std::string(30, ' ');                        // COMPANY
  first += std::string(60, ' ');                        // NOTES
  first += std::string(10, ' ');                        // MAIL_LIST
  first += std::string(10, ' ');                        // PHONE
  first += "417 Larkspur Lane" + std::string(18, ' ');  // STREET
  first += "Des Moines          ";                      // CITY
  first += "IA50312    ";                               // STATE, ZIP_CODE, ZIP4
  EXPECT_EQ(records.substr(0, kRecordSize), first);
  // A full state name of two words, and a ZIP+4; a comma and two blanks on the city line.
  EXPECT_EQ(records.substr(kRecordSize + 42, 30), "Brightwater Analytics         ");
  EXPECT_EQ(records.substr(kRecordSize + 187, 31), "Portland            OR972093317");
  EXPECT_EQ(records.substr(2 * kRecordSize + 187, 31), "Burlington          VT05401    ");
}

TEST_F(PvxinTest, LabelWithoutABlankLineAfterItGivesItsRecord) {
  CopyFixture(kUnfinishedLabel, "labels.txt");
  const e2e::RunResult run = Pvxin({"labels.txt", "contacts.pvx"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, kBanner + kFormating + " 1 \n");
  const std::string records = ReadFile(dir_ / "contacts.pvx");
  ASSERT_EQ(records.size(), kRecordSize);
  EXPECT_EQ(records.substr(2, 20), "Pellegrino          ");
  EXPECT_EQ(records.substr(187, 31), "Asheville           NC28801    ");
}

// A label file with no label, empty or of blank lines only (NULs and a
// Ctrl-Z too), ends with status 3 and a word on standard error, whether it
// converts or checks: no contact file is created, an existing one stays as it was.
TEST_F(PvxinTest, LabelFileWithNoLabelEndsWithThreeAndTouchesNoContactFile) {
  const std::string records(2 * kRecordSize, 'x');
  const struct {
    std::string labels;
    std::string reason;
  } kFiles[] = {
      {"", "is empty"},
      {"\r\n   \r\n\r\n", "holds no label, only blank lines"},
      {"\n \0 \n\x1A"
       "Ann Lee\n"s,
       "holds no label, only blank lines"},
      {"\xEF\xBB\xBF\r\n", "holds no label, only blank lines"},
  };
  for (const auto& f : kFiles) {
    for (const bool existing : {false, true}) {
      for (const bool check : {false, true}) {
        SCOPED_TRACE(testing::PrintToString(f.labels) + (existing ? " existing" : " new") +
                     (check ? " --check" : ""));
        WriteFile(dir_ / "labels.txt", f.labels);
        fs::remove(dir_ / "contacts.pvx");
        if (existing) WriteFile(dir_ / "contacts.pvx", records);
        const e2e::RunResult run =
            Pvxin(check ? std::vector<std::string>{"--check", "labels.txt"}
                        : std::vector<std::string>{"labels.txt", "contacts.pvx"});
        EXPECT_EQ(run.exit_status, 3);
        EXPECT_EQ(run.errors, "pvxin: labels.txt: " + f.reason + "\n");
        EXPECT_EQ(fs::exists(dir_ / "contacts.pvx"), existing);
        if (existing) {
          EXPECT_EQ(ReadFile(dir_ / "contacts.pvx"), records);
        }
      }
    }
  }
}

// Three labels: the first marked *5 and lacking a ZIP code, the second noted
// for its ZIP code of four digits, the third marked *1 with a company that was cut.
const std::string kMixedLabels =
    "Ann Lee\r\n1 Oak Rd\r\nSpringfeld XY1\r\n\r\n"
    "Bo Kim\r\n2 Elm St\r\nBoston MA 2108\r\n\r\n\r\n"
    "Cy Dee\r\nSales\r\nTri-County Electric Cooperative Association\r\n3 Ash Ave\r\n"
    "Peoria IL 61602\r\n";
// Each cause and doubt at the line it is about: the city line, the line of
// the cut company; a line count at the label's first line.
std::string MixedReport(const std::string& name, int first_record) {
  const auto record = [&](int n) { return " record " + std::to_string(first_record + n) + ": "; };
  return name + ":3: *5" + record(0) + "the city line \"Springfeld XY1\" holds no state\n" + name +
         ":3: *5" + record(0) + "the city line \"Springfeld XY1\" holds no ZIP code\n" + name +
         ":7: note:" + record(1) +
         "the city line \"Boston MA 2108\" ends in a ZIP code of 4 digits, 2108, not 5, as when a "
         "leading zero went astray: ZIP_CODE is empty\n" +
         name + ":10: *1" + record(2) + "5 lines, more than 4\n" + name + ":12: *1" + record(2) +
         "COMPANY cut from 43 to 30 bytes\n" + name +
         ": 3 labels, 2 marked (*1 1, *5 1), 1 noted\n";
}

TEST_F(PvxinTest, ReportTellsTheMarkedLabelsByTheirLinesAndTheRecordsBehindTheOldOnes) {
  WriteFile(dir_ / "labels.txt", kMixedLabels);
  ASSERT_EQ(Pvxin({"labels.txt", "plain.pvx"}).exit_status, 0);
  WriteFile(dir_ / "contacts.pvx", std::string(5 * kRecordSize, 'o'));
  const e2e::RunResult run = Pvxin({"--report", "labels.txt", "contacts.pvx"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, kBanner + kFormating + " 8 \n");
  EXPECT_EQ(run.errors, MixedReport("labels.txt", 6));
  EXPECT_EQ(ReadFile(dir_ / "contacts.pvx").substr(5 * kRecordSize), ReadFile(dir_ / "plain.pvx"));
}

TEST_F(PvxinTest, RunWithoutReportThatMarksLabelsEndsWithOneLineCountingThemByMarker) {
  WriteFile(dir_ / "labels.txt", kMixedLabels);
  CopyFixture(kThreeLabels, "three.txt");
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::optional<std::string> input;
    std::string errors;
  } kCases[] = {
      {"marked labels",
       {"labels.txt", "contacts.pvx"},
       std::nullopt,
       "pvxin: labels.txt: 2 of 3 labels marked (*1 1, *5 1); --report names them\n"},
      {"marked labels from standard input",
       {"-", "contacts.pvx"},
       kMixedLabels,
       "pvxin: -: 2 of 3 labels marked (*1 1, *5 1); --report names them\n"},
      {"no marked label", {"three.txt", "contacts.pvx"}, std::nullopt, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "contacts.pvx");
    const e2e::RunResult run = e2e::Run(PVXIN_PATH, c.args, {.cwd = dir_.path(), .input = c.input});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, kBanner + kFormating + " 3 \n");
    EXPECT_EQ(run.errors, c.errors);
  }
}

// A check prints the banner without the heading, because it writes no records; the whole report
// goes to standard error. With no contact file named, records are numbered from 1.
TEST_F(PvxinTest, CheckEndsWithSevenWhenALabelWouldBeMarkedAndLeavesNoFileBehind) {
  WriteFile(dir_ / "labels.txt", kMixedLabels);
  CopyFixture(kThreeLabels, "three.txt");
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::optional<std::string> input;
    int exit_status;
    std::string errors;
  } kCases[] = {
      {"marked labels", {"--check", "labels.txt"}, std::nullopt, 7, MixedReport("labels.txt", 1)},
      {"marked labels from standard input", {"--check", "-"}, kMixedLabels, 7, MixedReport("-", 1)},
      {"no marked label",
       {"three.txt", "--check"},
       std::nullopt,
       0,
       "three.txt: 3 labels, 0 marked\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const e2e::RunResult run = e2e::Run(PVXIN_PATH, c.args, {.cwd = dir_.path(), .input = c.input});
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.output, kBanner);
    EXPECT_EQ(run.errors, c.errors);
    // Compared after each case with the full set of names, so a contact file or a temporary file
    // left by the check would show up, whatever it is called.
    EXPECT_EQ(Files(), (std::set<std::string>{"STATEDAT.AAA", "labels.txt", "three.txt"}));
  }
}

// Labels the field rules take as they are meant to, but that were likely
// written another way: the report tells each doubt, on the path of a file
// (in pieces, on the kernel PVX_LINE_KERNEL names) and on the plain path of
// standard input alike, and the records stay those of a run without a report.
TEST_F(PvxinTest, ReportTellsTheDoubtsOfLabelsAndLeavesTheirRecordsAsTheyAre) {
  const std::string labels =
      "Ann Lee\n1 Oak Rd\nNew York NY 10001-12345\n\n"
      "Ann Lee\n1 Oak Rd\nNew York NY 10001 1234\n\n"
      "Ann Lee\n1 Oak Rd\nSpringfield IL 6270\n\n"
      "Ann Lee\n1 Oak Rd\nDenver CO\n\n"
      "Smith, John\n1 Oak Rd\nAustin TX 02139\n\n"
      "Robert L. Vance Jr.\n617-555-1234\n1\tOak Rd\nBoston MA 02108\n\n"
      "Ann Lee\n1 King St\nToronto ON M5V 2T6\nCANADA\n";
  WriteFile(dir_ / "labels.txt", labels);
  ASSERT_EQ(Pvxin({"labels.txt", "plain.pvx"}).exit_status, 0);
  // Each doubt at the line it is about: the city line, the name line, the
  // line of the phone number, the line of the tab.
  const std::pair<const char*, const char*> kTold[] = {
      {"3: note: record 1",
       "the city line \"New York NY 10001-12345\" has a ZIP+4 of 5 digits, 12345, not 4: "
       "ZIP_CODE holds 12345 and ZIP4 is empty"},
      {"7: *5 record 2", "the city line \"New York NY 10001 1234\" holds no state"},
      {"7: *5 record 2", "CITY cut from 22 to 20 bytes"},
      {"7: *5 record 2",
       "the city line \"New York NY 10001 1234\" parts the ZIP code 10001 and its ZIP+4 1234 by "
       "a blank, not a dash: ZIP_CODE is empty and ZIP4 is empty"},
      {"11: note: record 3",
       "the city line \"Springfield IL 6270\" ends in a ZIP code of 4 digits, 6270, not 5, as "
       "when a leading zero went astray: ZIP_CODE is empty"},
      {"15: *5 record 4",
       "the city line \"Denver CO\" ends in the state CO with no ZIP code behind it, so it was "
       "not taken apart: CITY holds \"Denver CO\", STATE and ZIP_CODE are empty"},
      {"17: note: record 5",
       "the name line \"Smith, John\" holds a comma, as a name written last name first does: "
       "LAST_NAME holds \"John\" and FIRST_NAME holds \"Smith\""},
      {"19: note: record 5", "ZIP 02139 is not a TX ZIP code: ZIP codes from 021 belong to MA"},
      {"21: note: record 6",
       "the name line \"Robert L. Vance Jr.\" ends in the suffix Jr.: LAST_NAME holds \"Jr.\" "
       "and FIRST_NAME holds \"Robert L. Vance\""},
      {"22: note: record 6",
       "\"617-555-1234\" looks like a phone number but went into COMPANY; PHONE stays blank"},
      {"23: note: record 6", "the tab in \"1\\tOak Rd\" is kept in STREET"},
      {"29: *5 record 7", "the city line \"CANADA\" holds no state"},
      {"29: *5 record 7", "the city line \"CANADA\" holds no ZIP code"},
      {"29: *5 record 7",
       "the last line \"CANADA\" names another country and was taken as the city line: CITY "
       "holds \"CANADA\" and STREET holds \"Toronto ON M5V 2T6\""},
  };
  const auto report = [&kTold](const std::string& name) {
    std::string told;
    for (const auto& [at, words] : kTold) told += name + ":" + at + ": " + words + "\n";
    // Records 1, 3, 5 and 6 are noted, 5 and 6 more than once; 2, 4 and 7 are marked.
    return told + name + ": 7 labels, 3 marked (*5 3), 4 noted\n";
  };
  const struct {
    const char* what;
    std::string name;
    std::optional<std::string> input;
  } kCases[] = {{"a file", "labels.txt", std::nullopt}, {"standard input", "-", labels}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "contacts.pvx");
    const e2e::RunResult run = e2e::Run(PVXIN_PATH, {"--report", c.name, "contacts.pvx"},
                                        {.cwd = dir_.path(), .input = c.input});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.errors, report(c.name));
    EXPECT_EQ(ReadFile(dir_ / "contacts.pvx"), ReadFile(dir_ / "plain.pvx"));
  }
}

// A file large enough for the vector kernels, of labels the report has
// nothing to say of and labels it has: the report of a file, in pieces on
// the kernel PVX_LINE_KERNEL names, is line for line the plain path's of the
// same labels from standard input, and the records are the same.
TEST_F(PvxinTest, ReportOfALargeFileInPiecesIsThePlainPathsOfTheSameLabels) {
  std::string labels = MakeLabels(4000, /*unmarked=*/true);
  labels += MakeMessyLabels(4000);
  labels += MakeLabels(4000);
  WriteFile(dir_ / "large.txt", labels);
  const e2e::RunResult in_pieces = Pvxin({"--report", "large.txt", "pieces.pvx"});
  const e2e::RunResult plain =
      e2e::Run(PVXIN_PATH, {"--report", "-", "plain.pvx"}, {.cwd = dir_.path(), .input = labels});
  EXPECT_EQ(in_pieces.exit_status, plain.exit_status);
  EXPECT_EQ(ReadFile(dir_ / "pieces.pvx"), ReadFile(dir_ / "plain.pvx"));
  // The same lines but for the name of the labels at their start.
  std::string expected;
  for (std::size_t at = 0; at < plain.errors.size();) {
    const std::size_t end = plain.errors.find('\n', at) + 1;
    const std::string line = plain.errors.substr(at, end - at);
    expected += line.starts_with("-:") ? "large.txt" + line.substr(1) : line;
    at = end;
  }
  EXPECT_GT(std::count(expected.begin(), expected.end(), '\n'), 1000);
  EXPECT_EQ(in_pieces.errors, expected);
}

// The report tells which character sets labels without --from-code were
// read in and why, and which letters code page 437 lacks; with --from-code
// only the letters.
TEST_F(PvxinTest, ReportNotesTheCharacterSetsAndTheLettersWrittenOtherwise) {
  const std::string lukasz = "\xC5\x81ukasz Wi\xC5\x9Bniewski\n12 Oak St\nAmes IA 50010\n";
  WriteFile(dir_ / "mixed.txt", lukasz + "\nJos\xC3\xA9 M\x81ller\n1 A St\nAmes IA 50010\n");
  WriteFile(dir_ / "utf8.txt", lukasz);
  const std::string letters = "written as their base letters (\xC5\x81 as L, \xC5\x9B as s)\n";
  const struct {
    std::vector<std::string> args;
    std::string errors;
  } kCases[] = {
      {{"--check", "mixed.txt"},
       "mixed.txt: note: read as UTF-8 (3 letters) and code page 437 (1 byte): byte 0x81 is no "
       "letter or sign of Windows-1252; 2 letters " +
           letters + "mixed.txt: 2 labels, 0 marked\n"},
      {{"--check", "--from-code=UTF-8", "utf8.txt"},
       "utf8.txt: note: 2 letters " + letters + "utf8.txt: 1 label, 0 marked\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args.back());
    const e2e::RunResult run = Pvxin(c.args);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.errors, c.errors);
  }
}

// On a file system that tells upper from lower case, a name changed to capitals would not be
// found, and the contact file would appear under another name in the listing.
TEST_F(PvxinTest, NamesAreUsedAsTypedWithoutUpperCasing) {
  CopyFixture(kThreeLabels, "Labels.txt");
  const e2e::RunResult run = Pvxin({"Labels.txt", "contacts.pvx"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(Files(), (std::set<std::string>{"STATEDAT.AAA", "Labels.txt", "contacts.pvx"}));
}

// The kernel named in the environment: --version names the one that runs,
// and a name that is no kernel is refused before the banner, touching no file.
TEST_F(PvxinTest, VersionNamesTheKernelAndAnUnknownKernelIsRefused) {
  CopyFixture(kThreeLabels, "labels.txt");
  const auto with_kernel = [&](const std::string& setting, const std::vector<std::string>& args) {
    e2e::Words words = {"/usr/bin/env", setting, PVXIN_PATH};
    words.insert(words.end(), args.begin(), args.end());
    return e2e::RunWords(words, {.cwd = dir_.path(), .input = std::nullopt});
  };
  const e2e::RunResult generic = with_kernel("PVX_LINE_KERNEL=generic", {"--version"});
  EXPECT_EQ(generic.exit_status, 0);
  EXPECT_EQ(generic.output.substr(0, 6), "pvxin ");
  EXPECT_TRUE(generic.output.ends_with("\nkernel: generic (named by PVX_LINE_KERNEL)\n"))
      << generic.output;

  const e2e::RunResult fastest = with_kernel("-uPVX_LINE_KERNEL", {"--version"});
  EXPECT_EQ(fastest.exit_status, 0);
  const std::string kernel_line = fastest.output.substr(fastest.output.find('\n') + 1);
  bool named_fastest = false;
  for (const char* name : {"generic", "avx2", "avx512"}) {
    named_fastest |=
        kernel_line == "kernel: " + std::string(name) + " (the fastest this CPU runs)\n";
  }
  EXPECT_TRUE(named_fastest) << kernel_line;

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"labels.txt", "contacts.pvx"}, {"--version"}}) {
    const e2e::RunResult refused = with_kernel("PVX_LINE_KERNEL=sse3", args);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors,
              "pvxin: PVX_LINE_KERNEL: no kernel is called \"sse3\"; the kernels are generic, "
              "avx2, avx512\n");
  }
  EXPECT_EQ(Files(), (std::set<std::string>{"STATEDAT.AAA", "labels.txt"}));
}

// The contact file as it is before the run. `exists` separates a file that is absent from one that
// is there with length 0; both have to end up holding just the new records.
struct AppendCase {
  const char* name;
  bool exists;
  std::size_t length;
};
// Tests are listed by the case's name.
void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }

class PvxinAppendTest : public PvxinTest, public testing::WithParamInterface<AppendCase> {};

TEST_P(PvxinAppendTest, NewRecordsGoBehindTheLastWholeRecord) {
  const AppendCase& c = GetParam();
  CopyFixture(kThreeLabels, "labels.txt");
  // What a run writes into a fresh file, for comparison.
  ASSERT_EQ(Pvxin({"labels.txt", "fresh.pvx"}).exit_status, 0);
  const std::string new_records = ReadFile(dir_ / "fresh.pvx");
  ASSERT_EQ(new_records.size(), 3 * kRecordSize);

  std::string before;
  for (std::size_t i = 0; i < c.length; ++i) before += static_cast<char>('A' + i % 23);
  if (c.exists) WriteFile(dir_ / "contacts.pvx", before);
  const std::size_t whole = c.length / kRecordSize;

  const e2e::RunResult run = Pvxin({"labels.txt", "contacts.pvx"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, kBanner + kFormating + " " + std::to_string(whole + 3) + " \n");
  const std::string after = ReadFile(dir_ / "contacts.pvx");
  ASSERT_EQ(after.size(), (whole + 3) * kRecordSize);
  EXPECT_EQ(after.substr(0, whole * kRecordSize), before.substr(0, whole * kRecordSize));
  EXPECT_EQ(after.substr(whole * kRecordSize), new_records);
}

// The last argument names the tests after their cases. GoogleTest requires these names to be
// unique and to be made of letters and digits, so a new case needs such a name.
INSTANTIATE_TEST_SUITE_P(All, PvxinAppendTest,
                         testing::Values(AppendCase{"Missing", false, 0},
                                         AppendCase{"Empty", true, 0},
                                         AppendCase{"FiveRecords", true, 1090},
                                         AppendCase{"FiveRecordsAndATail", true, 1100}),
                         [](const auto& info) { return std::string(info.param.name); });

// Refusals: the exit status, the text after the banner, and the files left in the folder.
struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  int exit_status;
  std::string after_banner;
  // Names expected in addition to those SetUp puts there; empty in the cases below, since a
  // refused run creates nothing.
  std::set<std::string> files;
};
// Tests are listed by the case's name.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const std::string kUsage =
    "\nInput file and Output file names Required.\n"
    "PVXIN [ASCII file name] [PVX file name]\nSee MANUAL.DOC for more Information.\n\n";
const std::string kNoLabels = kFormating + "\nUnable to Open InFile$,\n\n";
const std::string kSameFile = kFormating + "\n\nInput file and Output file must be different.\n\n";
class PvxinRefusalTest : public PvxinTest, public testing::WithParamInterface<RefusalCase> {
 protected:
  // Hides the base fixture's SetUp, so it has to call it first to get the state table. The label
  // file must be in place before the hard link, which needs an existing file.
  void SetUp() override {
    PvxinTest::SetUp();
    CopyFixture(kThreeLabels, "labels.txt");
    WriteFile(dir_ / "empty.txt", "");
    // A second name for the same file, with nothing in the name to show it: comparing paths as
    // text could not tell that input and output are one.
    fs::create_hard_link(dir_ / "labels.txt", dir_ / "hard.txt");
    // The target is relative to the folder the link is in, so it leads to labels.txt there
    // whatever the working directory is.
    fs::create_symlink("labels.txt", dir_ / "soft.txt");
    fs::create_directory(dir_ / "folder");
  }
};

TEST_P(PvxinRefusalTest, RefusesWithItsStatusAndTouchesNoFile) {
  const RefusalCase& c = GetParam();
  // Read before the run, so that the comparison below also catches a label file that was cut or
  // appended to through one of its other names.
  const std::string labels = ReadFile(dir_ / "labels.txt");
  const e2e::RunResult run = Pvxin(c.args);
  EXPECT_EQ(run.exit_status, c.exit_status);
  EXPECT_EQ(run.output, kBanner + c.after_banner);
  std::set<std::string> files = {"STATEDAT.AAA", "labels.txt", "empty.txt",
                                 "hard.txt",     "soft.txt",   "folder"};
  files.insert(c.files.begin(), c.files.end());
  EXPECT_EQ(Files(), files);
  // Files() does not look inside folders, so something written into this one would go unnoticed
  // without this check.
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  EXPECT_EQ(ReadFile(dir_ / "labels.txt"), labels);
  EXPECT_EQ(ReadFile(dir_ / "empty.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(
    All, PvxinRefusalTest,
    testing::Values(
        RefusalCase{"NoArguments", {}, 1, kUsage, {}},
        RefusalCase{"OneArgument", {"labels.txt"}, 1, kUsage, {}},
        RefusalCase{"MissingLabelFile", {"missing.txt", "out.pvx"}, 3, kNoLabels, {}},
        RefusalCase{"EmptyLabelFile", {"empty.txt", "out.pvx"}, 3, kNoLabels, {}},
        // Standard input is /dev/null here: a stream of which not one byte can be read.
        RefusalCase{"EmptyStandardInput", {"-", "out.pvx"}, 3, kNoLabels, {}},
        RefusalCase{"EmptyDevice", {"/dev/null", "out.pvx"}, 3, kNoLabels, {}},
        RefusalCase{"SameName", {"labels.txt", "labels.txt"}, 4, kSameFile, {}},
        RefusalCase{"SameFileSpelledDifferently", {"labels.txt", "./labels.txt"}, 4, kSameFile, {}},
        RefusalCase{"SameFileThroughAHardLink", {"labels.txt", "hard.txt"}, 4, kSameFile, {}},
        RefusalCase{"SameFileThroughASymlink", {"soft.txt", "labels.txt"}, 4, kSameFile, {}},
        RefusalCase{"LabelFileInAMissingFolder",
                    {"nowhere/labels.txt", "out.pvx"},
                    255,
                    kFormating + "\nPath not found in module PVXIN at address 0004:0002\n",
                    {}},
        RefusalCase{"LabelFileUnderAFile",
                    {"labels.txt/labels.txt", "out.pvx"},
                    255,
                    kFormating + "\nPath not found in module PVXIN at address 0004:0014\n",
                    {}},
        RefusalCase{"LabelFileIsAFolder",
                    {"folder", "out.pvx"},
                    255,
                    kFormating + "\nPath/File access error in module PVXIN at address 0005:0015\n",
                    {}},
        RefusalCase{"ContactFileInAMissingFolder",
                    {"labels.txt", "nowhere/out.pvx"},
                    255,
                    kFormating + "\nPath not found in module PVXIN at address 0006:0002\n",
                    {}},
        RefusalCase{"ContactFileIsAFolder",
                    {"labels.txt", "folder"},
                    6,
                    kFormating + "\n\nOutput file is not a PVX file.\n\n",
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Labels that are read as a stream: standard input, /dev/stdin, a FIFO, a
// process substitution. More than one read ahead's worth, so that the labels
// read before the contact file is opened and the rest meet in the middle.
class PvxinStreamTest : public PvxinTest {
 protected:
  // Converts a regular file once and keeps its records and output as the measure for the streams.
  // A fatal failure here keeps the test body from running with half-made expectations.
  void SetUp() override {
    PvxinTest::SetUp();
    for (int i = 0; i < 100; ++i) labels_ += ReadFile(kThreeLabels);
    ASSERT_GT(labels_.size(), 4096u);
    WriteFile(dir_ / "labels.txt", labels_);
    const e2e::RunResult from_file = Pvxin({"labels.txt", "expected.pvx"});
    ASSERT_EQ(from_file.exit_status, 0);
    expected_records_ = ReadFile(dir_ / "expected.pvx");
    // 100 copies of three labels. The count also shows that the copies stay separate labels when
    // joined, as the last label of one and the first of the next would otherwise run together.
    ASSERT_EQ(expected_records_.size(), 300 * kRecordSize);
    expected_output_ = from_file.output;
  }

  // Runs a shell command line in the test's folder; PVXIN stands for the program.
  e2e::RunResult Shell(const std::string& command) {
    // Bash, since process substitution is not part of the plain shell language. Without pipefail a
    // pipeline's status is that of its last command, so tests that look at the status put pvxin
    // last. The commands use $PVXIN unquoted, which relies on a path without blanks.
    return e2e::Run("/bin/bash", {"-c", "PVXIN='" PVXIN_PATH "'; " + command},
                    {.cwd = dir_.path(), .input = std::nullopt});
  }

  // Runs pvxin on a FIFO that `bytes` are written into once pvxin opens it.
  e2e::RunResult PvxinOnFifo(const std::string& bytes) {
    const fs::path fifo = dir_ / "labels.fifo";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing waits for a reader, so it has to happen in a second thread while
    // this one starts pvxin. With empty `bytes` the writer just opens and closes, and the reader
    // meets the end at once.
    std::thread writer([&] {
      const int fd = open(fifo.c_str(), O_WRONLY);  // waits for pvxin to open it
      if (fd < 0) return;
      e2e::WriteAll(fd, bytes);
      close(fd);
    });
    const e2e::RunResult run = Pvxin({"labels.fifo", "contacts.pvx"});
    // Should pvxin not have opened the FIFO, this lets the writer go.
    const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // The reading end opened above is closed after the writer has ended, because writing to a FIFO
    // that nobody reads raises SIGPIPE. That opening itself does not wait, thanks to O_NONBLOCK.
    writer.join();
    if (unblock >= 0) close(unblock);
    return run;
  }

  std::string labels_;
  std::string expected_records_;
  std::string expected_output_;
};

TEST_F(PvxinStreamTest, StreamsGiveTheRecordsOfTheFile) {
  // The runs are kept as functions so that they start inside the loop, after the files of the case
  // before have been removed.
  const struct {
    const char* what;
    std::function<e2e::RunResult()> run;
  } kCases[] = {
      {"- from a pipe",
       [&] {
         return e2e::Run(PVXIN_PATH, {"-", "contacts.pvx"}, {.cwd = dir_.path(), .input = labels_});
       }},
      {"/dev/stdin from a pipe",
       [&] {
         return e2e::Run(PVXIN_PATH, {"/dev/stdin", "contacts.pvx"},
                         {.cwd = dir_.path(), .input = labels_});
       }},
      {"- from a regular file", [&] { return Shell("$PVXIN - contacts.pvx < labels.txt"); }},
      {"a process substitution", [&] { return Shell("$PVXIN <(cat labels.txt) contacts.pvx"); }},
      {"a FIFO", [&] { return PvxinOnFifo(labels_); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "contacts.pvx");
    // mkfifo fails when the name is taken, so a FIFO left over has to go.
    fs::remove(dir_ / "labels.fifo");
    const e2e::RunResult run = c.run();
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, expected_output_);
    EXPECT_EQ(ReadFile(dir_ / "contacts.pvx"), expected_records_);
  }
}

TEST_F(PvxinStreamTest, EmptyFifoIsRefusedAndTheContactFileIsNotCreated) {
  const e2e::RunResult run = PvxinOnFifo("");
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.output, kBanner + kNoLabels);
  // The FIFO itself is listed, but contacts.pvx is not: the first bytes are read before the
  // contact file is created.
  EXPECT_EQ(Files(),
            (std::set<std::string>{"STATEDAT.AAA", "labels.txt", "expected.pvx", "labels.fifo"}));
}

TEST_F(PvxinStreamTest, EmptyPipeLeavesAnExistingContactFileUntouched) {
  // The command `:` writes nothing, so the pipe ends at once. Naming expected.pvx as the contact
  // file puts 300 real records at stake, and they have to come through unchanged.
  const e2e::RunResult run = Shell(": | $PVXIN - expected.pvx");
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(ReadFile(dir_ / "expected.pvx"), expected_records_);
}

TEST_F(PvxinStreamTest, StandardInputThatIsTheContactFileIsRefused) {
  // The input is called "-", so no comparison of names can find this out; the open input itself
  // has to be compared with the contact file.
  const e2e::RunResult run = Shell("$PVXIN - expected.pvx < expected.pvx");
  EXPECT_EQ(run.exit_status, 4);
  EXPECT_EQ(run.output, kBanner + kSameFile);
  EXPECT_EQ(ReadFile(dir_ / "expected.pvx"), expected_records_);
}

TEST_F(PvxinStreamTest, LabelsInUtf8OrUtf16ReachTheRecordInCodePage437) {
  WriteFile(dir_ / "utf8.txt",
            "J\u00fcrgen M\u00fcller\r\n1 Main St\r\nZ\u00fcrich NY 10001\r\n\r\n");
  // The first case hands over bytes that iconv has already converted and so gives no character
  // set; the others leave the conversion to pvxin. All have to reach the same record.
  const struct {
    const char* what;
    std::string command;
  } kCases[] = {
      {"through iconv", "iconv -f UTF-8 -t CP437//TRANSLIT utf8.txt | $PVXIN - contacts.pvx"},
      {"a file", "$PVXIN --from-code=UTF-8 utf8.txt contacts.pvx"},
      {"a pipe, the option last", "cat utf8.txt | $PVXIN - contacts.pvx --from-code=UTF-8"},
      {"with a UTF-8 mark",
       "(printf '\\xEF\\xBB\\xBF'; cat utf8.txt) | $PVXIN --from-code=utf8 - contacts.pvx"},
      // glibc's iconv writes UTF-16 with a mark, which tells the byte order.
      {"in UTF-16",
       "iconv -f UTF-8 -t UTF-16 utf8.txt > utf16.txt && $PVXIN --from-code=UTF-16 utf16.txt "
       "contacts.pvx"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "contacts.pvx");
    const e2e::RunResult run = Shell(c.command);
    EXPECT_EQ(run.exit_status, 0);
    const std::string record = ReadFile(dir_ / "contacts.pvx");
    ASSERT_EQ(record.size(), kRecordSize);
    // Field widths count code-page letters.
    EXPECT_EQ(record.substr(2, 40),
              "M\x81ller" + std::string(14, ' ') + "J\x81rgen" + std::string(14, ' '));
    // In UTF-8 the city takes 7 bytes, in code page 437 just 6. The field therefore has 14 blanks,
    // which shows that padding is counted after the conversion.
    EXPECT_EQ(record.substr(187, 20), "Z\x81rich" + std::string(14, ' '));
  }
}

TEST_F(PvxinStreamTest, Utf8MarkIsPassedOverInAFileAndAStream) {
  // If the three bytes of the mark were taken as text, they would become part of the first name
  // and the first record would differ from the expected one.
  WriteFile(dir_ / "marked.txt", "\xEF\xBB\xBF" + labels_);
  for (const char* command :
       {"$PVXIN marked.txt contacts.pvx", "cat marked.txt | $PVXIN - contacts.pvx"}) {
    SCOPED_TRACE(command);
    fs::remove(dir_ / "contacts.pvx");
    const e2e::RunResult run = Shell(command);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(ReadFile(dir_ / "contacts.pvx"), expected_records_);
  }
}

// In the street line the literal is split behind \x8E, because the c that follows is a hex digit
// and would be read as part of the escape.
TEST_F(PvxinStreamTest, LabelsAreReadInTheCharacterSetTheFileIsIn) {
  // The same labels in code page 437, written the way a DOS editor saved
  // them, and in UTF-8 with letters that code page 437 lacks, written as
  // their base letters: every way of saving them gives these records.
  WriteFile(dir_ / "dos.txt",
            "J\x81rgen M\x81ller\r\nLukasz Wisniewski\r\n1 \x8E"
            "cker St\r\n"
            "Z\x81rich NY 10001\r\n\r\n");
  // Naming the character set leaves nothing to be detected, so this run can serve as the measure
  // for the cases that give no option.
  ASSERT_EQ(Shell("$PVXIN --from-code=CP437 dos.txt dos.pvx").exit_status, 0);
  const std::string expected = ReadFile(dir_ / "dos.pvx");
  ASSERT_EQ(expected.size(), kRecordSize);
  EXPECT_EQ(expected.substr(2, 40),
            "M\x81ller" + std::string(14, ' ') + "J\x81rgen" + std::string(14, ' '));
  WriteFile(dir_ / "utf8.txt",
            "J\u00fcrgen M\u00fcller\r\n\u0141ukasz Wi\u015bniewski\r\n1 \u00c4cker St\r\n"
            "Z\u00fcrich NY 10001\r\n\r\n");
  // For the UTF-16 and UTF-32 cases printf writes the mark, since iconv adds none when the byte
  // order is part of the name. The UTF-32LE mark begins with the same FF FE as the UTF-16LE mark
  // and differs by the two zero bytes behind it. In the mixed case the first line is UTF-8 and the
  // rest code page 437.
  const struct {
    const char* what;
    std::string command;
  } kCases[] = {
      {"code page 437", "$PVXIN dos.txt contacts.pvx"},
      {"UTF-8", "$PVXIN utf8.txt contacts.pvx"},
      {"UTF-8 with its mark",
       "(printf '\\xEF\\xBB\\xBF'; cat utf8.txt) > f && $PVXIN f contacts.pvx"},
      {"UTF-8 and code page 437 in one file",
       "(head -n 1 utf8.txt; tail -n +2 dos.txt) > f && $PVXIN f contacts.pvx"},
      {"UTF-16LE",
       "(printf '\\xFF\\xFE'; iconv -f UTF-8 -t UTF-16LE utf8.txt) > f && $PVXIN f contacts.pvx"},
      {"UTF-16BE",
       "(printf '\\xFE\\xFF'; iconv -f UTF-8 -t UTF-16BE utf8.txt) > f && $PVXIN f contacts.pvx"},
      {"UTF-32LE",
       "(printf '\\xFF\\xFE\\0\\0'; iconv -f UTF-8 -t UTF-32LE utf8.txt) > f && $PVXIN f "
       "contacts.pvx"},
      {"UTF-32BE",
       "(printf '\\0\\0\\xFE\\xFF'; iconv -f UTF-8 -t UTF-32BE utf8.txt) > f && $PVXIN f "
       "contacts.pvx"},
      {"UTF-16LE from a pipe",
       "(printf '\\xFF\\xFE'; iconv -f UTF-8 -t UTF-16LE utf8.txt) | $PVXIN - contacts.pvx"},
      {"UTF-8 from a pipe", "cat utf8.txt | $PVXIN - contacts.pvx"},
      {"UTF-8 named", "$PVXIN --from-code=UTF-8 utf8.txt contacts.pvx"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "contacts.pvx");
    const e2e::RunResult run = Shell(c.command);
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(ReadFile(dir_ / "contacts.pvx"), expected);
  }
}

// A file without a mark that is not UTF-8 is read in the one of Windows-1252
// and code page 437 whose letters stand inside its words, code page 437 on a
// tie; --from-code decides alone. The sample is spread over a large file.
TEST_F(PvxinStreamTest, WindowsFilesAreToldFromDosFilesByTheLettersInsideTheirWords) {
  const auto label = [](const std::string& u, const std::string& e, const std::string& big_e,
                        const std::string& diaeresis) {
    return "Jos" + e + " M" + u + "ller\r\nCaf" + e + " Zo" + diaeresis + "\r\n12 Rue Saint-" +
           big_e + "tienne\r\nBoston MA 02108\r\n\r\n";
  };
  WriteFile(dir_ / "windows.txt", label("\xFC", "\xE9", "\xC9", "\xEB"));
  WriteFile(dir_ / "dos.txt", label("\x81", "\x82", "\x90", "\x89"));
  // ASCII labels, then the Windows label at the end of 2 MB.
  std::string ascii;
  while (ascii.size() < 2'000'000) ascii += "Ann Lee\r\n1 Oak Rd\r\nBoston MA 02108\r\n\r\n";
  WriteFile(dir_ / "large.txt", ascii + label("\xFC", "\xE9", "\xC9", "\xEB"));
  // One letter of each: the file stays code page 437.
  WriteFile(dir_ / "tie.txt", "Jos\x82 Zo\xEB\r\nBoston MA 02108\r\n");
  ASSERT_EQ(Shell("$PVXIN --from-code=CP437 dos.txt dos.pvx").exit_status, 0);
  const std::string dos = ReadFile(dir_ / "dos.pvx");
  ASSERT_EQ(dos.size(), kRecordSize);
  for (const char* name : {"M\x81ller", "Jos\x82", "Caf\x82 Zo\x89", "Saint-\x90tienne"}) {
    EXPECT_NE(dos.find(name), std::string::npos) << name;
  }
  const std::string windows_why =
      "read as Windows-1252: 5 bytes inside words are letters there and not in code page 437, "
      "none the reverse\n";
  const struct {
    const char* command;
    const char* same_as;  // the records' bytes
    std::string note;     // of the report, after "FILE: note: "
  } kCases[] = {
      {"$PVXIN --report windows.txt contacts.pvx", "cp dos.pvx expected.pvx", windows_why},
      {"cat windows.txt | $PVXIN --report - contacts.pvx", "cp dos.pvx expected.pvx", windows_why},
      {"$PVXIN --report dos.txt contacts.pvx", "cp dos.pvx expected.pvx",
       "read as code page 437 (5 bytes): byte 0x81 is no letter or sign of Windows-1252\n"},
      {"$PVXIN --report --from-code=WINDOWS-1252 windows.txt contacts.pvx",
       "cp dos.pvx expected.pvx", ""},
      {"$PVXIN --report --from-code=CP437 windows.txt contacts.pvx",
       "iconv -f CP437 -t CP437 windows.txt | $PVXIN --from-code=CP437 - expected.pvx", ""},
      {"$PVXIN --report tie.txt contacts.pvx", "$PVXIN --from-code=CP437 tie.txt expected.pvx",
       "read as code page 437 (2 bytes): 1 byte inside a word is a letter there and not in "
       "Windows-1252, as many the reverse\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command);
    fs::remove(dir_ / "contacts.pvx");
    fs::remove(dir_ / "expected.pvx");
    const e2e::RunResult run = Shell(c.command);
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    ASSERT_EQ(Shell(c.same_as).exit_status, 0);
    EXPECT_EQ(ReadFile(dir_ / "contacts.pvx"), ReadFile(dir_ / "expected.pvx"));
    const std::size_t note = run.errors.find(": note: read as");
    EXPECT_EQ(note == std::string::npos ? "" : run.errors.substr(note + 8, c.note.size()), c.note);
  }
  fs::remove(dir_ / "contacts.pvx");
  ASSERT_EQ(Shell("$PVXIN large.txt contacts.pvx").exit_status, 0);
  const std::string large = ReadFile(dir_ / "contacts.pvx");
  ASSERT_GT(large.size(), kRecordSize);
  EXPECT_EQ(large.substr(large.size() - kRecordSize), dos);
}

TEST_F(PvxinStreamTest, EveryByteBeyondAsciiIsReadAsItStandsUnlessItIsPartOfAUtf8Letter) {
  // Every byte from 0x80 to 0xFF, in lines of 16: none follows another as
  // UTF-8 does, so each is read as it stands. Only the letter in the first
  // line is UTF-8, unless code page 437 is named.
  const auto labels = [](const std::string& letter) {
    std::string bytes = "Ann Lee" + letter + "\r\n";
    // An unsigned int and not a char, so that the loop can pass 0xFF and end. The 128 bytes make 8
    // lines, broken after 8F, 9F and so on to FF.
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
      bytes += static_cast<char>(byte);
      if (byte % 16 == 15) bytes += "\r\n";
    }
    return bytes + "Boston MA 02108\r\n";
  };
  WriteFile(dir_ / "mixed.txt", labels("\xC3\xA9"));
  WriteFile(dir_ / "dos.txt", labels("\x82"));
  // `same_as` makes the records that `command` has to match. The first two cases both match the
  // file with 82, which is the code page 437 form of the letter C3 A9. The third names the code
  // page, so there those two bytes must stay two.
  const struct {
    const char* command;
    const char* same_as;
  } kCases[] = {
      {"$PVXIN mixed.txt contacts.pvx", "$PVXIN --from-code=CP437 dos.txt expected.pvx"},
      {"$PVXIN dos.txt contacts.pvx", "$PVXIN --from-code=CP437 dos.txt expected.pvx"},
      {"$PVXIN --from-code=IBM437 mixed.txt contacts.pvx",
       "iconv -f CP437 -t CP437 mixed.txt | $PVXIN --from-code=CP437 - expected.pvx"},
  };
  // The order of the cases matters: the check behind the loop reads contacts.pvx as the last case
  // left it.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command);
    fs::remove(dir_ / "contacts.pvx");
    fs::remove(dir_ / "expected.pvx");
    ASSERT_EQ(Shell(c.command).exit_status, 0);
    ASSERT_EQ(Shell(c.same_as).exit_status, 0);
    const std::string records = ReadFile(dir_ / "contacts.pvx");
    EXPECT_EQ(records.size(), kRecordSize);
    EXPECT_EQ(records, ReadFile(dir_ / "expected.pvx"));
  }
  // The letter's two bytes as they stand are not its one byte.
  EXPECT_NE(ReadFile(dir_ / "contacts.pvx").find("Lee\xC3\xA9"), std::string::npos);
}

// A label file can be read again once it is mended: the run's records are
// taken back. A stream cannot: its records so far stay.
TEST_F(PvxinTest, InvalidBytesEndTheRunWithTheReportNamingTheirLineAndUndoOnlyAFilesRecords) {
  const std::string labels =
      "Ann Lee\r\n1 Oak Rd\r\nJoliet IL 60431\r\n\r\n"
      "Bo Kim\r\n2 Elm St\r\nPeoria IL 61602\r\n\r\n"
      "Cy D\xFCrr\r\n3 Ash Ave\r\nAurora IL 60505\r\n\r\n";
  WriteFile(dir_ / "labels.txt", labels);
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> input;
    std::string name;
    std::string number_shown;
    std::string last_error;
    std::size_t records;
  } kCases[] = {
      {{"--from-code=UTF-8", "labels.txt", "out.pvx"},
       std::nullopt,
       "labels.txt",
       "",
       "pvxin: out.pvx: 2 records taken back; the file is as it was\n",
       0},
      {{"--from-code=UTF-8", "-", "out.pvx"},
       labels,
       "-",
       " 2 ",
       "pvxin: -:9: bytes that are no valid UTF-8\n",
       2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "out.pvx");
    const e2e::RunResult run = e2e::Run(PVXIN_PATH, c.args, {.cwd = dir_.path(), .input = c.input});
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.output, kBanner + kFormating + c.number_shown +
                              "\nBad file name in module PVXIN at address 0009:0054\n" + c.name +
                              ":9: bytes that are no valid UTF-8\n");
    EXPECT_TRUE(run.errors.ends_with(c.last_error)) << run.errors;
    EXPECT_EQ(ReadFile(dir_ / "out.pvx").size(), c.records * kRecordSize);
  }
}

TEST_F(PvxinTest, BuiltProgramFindsTheTableTheBuildPutBesideItFromAnyFolder) {
  CopyFixture(kThreeLabels, "labels.txt");
  // Converts once with the table in the folder, then the same labels without it. Equal records and
  // an empty error text show that the second run found a table that serves just as well.
  ASSERT_EQ(Pvxin({"labels.txt", "with_table.pvx"}).exit_status, 0);
  fs::remove(dir_ / "STATEDAT.AAA");
  const e2e::RunResult run = Pvxin({"labels.txt", "contacts.pvx"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(ReadFile(dir_ / "contacts.pvx"), ReadFile(dir_ / "with_table.pvx"));
}

TEST_F(PvxinTest, CopyWithNoTableAnywhereIsRefusedBeforeTheArgumentsAndNamesWhereItLooked) {
  // A program of its own in bin/, with no share/pvx beside it, run in work/.
  fs::remove(dir_ / "STATEDAT.AAA");
  fs::create_directories(dir_ / "bin");
  fs::create_directories(dir_ / "work");
  fs::copy_file(PVXIN_PATH, dir_ / "bin" / "pvxin");
  fs::copy_file(kThreeLabels, dir_ / "work" / "labels.txt");
  const std::string expected_errors =
      "pvxin: STATEDAT.AAA: No such file or directory; looked for "
      "./STATEDAT.AAA and " +
      (dir_ / "share" / "pvx" / "STATEDAT.AAA").string() + "\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"labels.txt", "out.pvx"}}) {
    const e2e::RunResult run =
        e2e::Run((dir_ / "bin" / "pvxin").string(), args, {.cwd = dir_ / "work", .input = {}});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.output, kBanner + "\nUnable to open STATEDAT.AAA\n\n");
    EXPECT_EQ(run.errors, expected_errors);
    EXPECT_EQ(e2e::Names(dir_ / "work"), std::set<std::string>{"labels.txt"});
    EXPECT_EQ(Files(), (std::set<std::string>{"bin", "work"}));
  }
}

TEST_F(PvxinTest, StateTableShorterThanOneEntryIsRefusedAndLeftAsItWas) {
  const std::string short_table = ReadFile(dir_ / "STATEDAT.AAA").substr(0, 31);
  WriteFile(dir_ / "STATEDAT.AAA", short_table);
  CopyFixture(kThreeLabels, "labels.txt");
  const e2e::RunResult run = Pvxin({"labels.txt", "out.pvx"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.output, kBanner + "\nUnable to open STATEDAT.AAA\n\n");
  EXPECT_EQ(run.errors, "pvxin: STATEDAT.AAA: holds no entry of 32 bytes\n");
  EXPECT_EQ(Files(), (std::set<std::string>{"STATEDAT.AAA", "labels.txt"}));
  EXPECT_EQ(ReadFile(dir_ / "STATEDAT.AAA"), short_table);
}

TEST_F(PvxinTest, TooLongLineIsFatalAndTakesTheRecordsBeforeItBack) {
  WriteFile(dir_ / "labels.txt", "Ann Lee\n1 Oak Rd\nJoliet IL 60431\n\n" +
                                     std::string(40000, 'x') + "\n\nBo Kim\n2 Elm\nX IL 1\n\n");
  WriteFile(dir_ / "out.pvx", std::string(kRecordSize, 'o'));
  const e2e::RunResult run = Pvxin({"labels.txt", "out.pvx"});
  EXPECT_EQ(run.exit_status, 255);
  // The number shown is the file's own count again.
  EXPECT_EQ(run.output, kBanner + kFormating +
                            " 1 \nOut of string space in module PVXIN at address 000A:0000\n");
  EXPECT_EQ(run.errors,
            "pvxin: labels.txt: holds a line longer than 32767 bytes\n"
            "pvxin: out.pvx: 1 record taken back; the file is as it was\n");
  EXPECT_EQ(ReadFile(dir_ / "out.pvx"), std::string(kRecordSize, 'o'));
}

}  // namespace
}  // namespace pvx
