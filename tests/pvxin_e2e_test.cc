// pvxin as a user runs it: the real binary in a folder of its own, with a
// copy of the state-name table, output redirected.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace pvx {
namespace {

namespace fs = std::filesystem;
using e2e::ReadFile;
using e2e::WriteFile;

constexpr std::size_t kRecordSize = 218;

const std::string kBanner =
    "\r\nParvenox File Conversion Utility\r\nFor use with PVX version 1.4\r\n"
    "Converts ASCII label files to .PVX files\r\n\r\n";
const std::string kFormating = "Formating New Records\r\nRecord Number";

const fs::path kFixtures = PVX_FIXTURES;
const fs::path kThreeLabels = kFixtures / "labels" / "three_labels.txt";
const fs::path kUnfinishedLabel = kFixtures / "labels" / "unfinished_label.txt";

class PvxinTest : public testing::Test {
 protected:
  void SetUp() override { fs::copy_file(PVX_STATE_TABLE, dir_ / "STATEDAT.AAA"); }

  e2e::RunResult Pvxin(const std::vector<std::string>& args) {
    return e2e::Run(PVXIN_PATH, args, {.cwd = dir_.path(), .input = std::nullopt});
  }

  void CopyFixture(const fs::path& fixture, const std::string& name) {
    fs::copy_file(fixture, dir_ / name);
  }

  // The names in the test's folder.
  std::set<std::string> Files() {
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
  EXPECT_EQ(run.output, kBanner + kFormating + " 3 \r\n");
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

TEST_F(PvxinTest, RunThatWritesNoRecordEndsTheRowAloneAndLeavesAnEmptyFile) {
  CopyFixture(kUnfinishedLabel, "labels.txt");
  const e2e::RunResult run = Pvxin({"labels.txt", "contacts.pvx"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, kBanner + kFormating + "\r\n");
  EXPECT_EQ(ReadFile(dir_ / "contacts.pvx"), "");
}

TEST_F(PvxinTest, ThirdAndLaterArgumentsAreIgnored) {
  CopyFixture(kThreeLabels, "labels.txt");
  const e2e::RunResult run = Pvxin({"labels.txt", "contacts.pvx", "third", "fourth"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(ReadFile(dir_ / "contacts.pvx").size(), 3 * kRecordSize);
  EXPECT_EQ(Files(), (std::set<std::string>{"STATEDAT.AAA", "labels.txt", "contacts.pvx"}));
}

TEST_F(PvxinTest, NamesAreUsedAsTypedWithoutUpperCasing) {
  CopyFixture(kThreeLabels, "Labels.txt");
  const e2e::RunResult run = Pvxin({"Labels.txt", "contacts.pvx"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(Files(), (std::set<std::string>{"STATEDAT.AAA", "Labels.txt", "contacts.pvx"}));
}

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
  EXPECT_EQ(run.output, kBanner + kFormating + " " + std::to_string(whole + 3) + " \r\n");
  const std::string after = ReadFile(dir_ / "contacts.pvx");
  ASSERT_EQ(after.size(), (whole + 3) * kRecordSize);
  EXPECT_EQ(after.substr(0, whole * kRecordSize), before.substr(0, whole * kRecordSize));
  EXPECT_EQ(after.substr(whole * kRecordSize), new_records);
}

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
  std::set<std::string> files;
};
// Tests are listed by the case's name.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const std::string kUsage =
    "\r\nInput file and Output file names Required.\r\n"
    "PVXIN [ASCII file name] [PVX file name]\r\nSee MANUAL.DOC for more Information.\r\n\r\n";
const std::string kNoLabels = kFormating + "\r\nUnable to Open InFile$,\r\n\r\n";
const std::string kSameFile =
    kFormating + "\r\n\r\nInput file and Output file must be different.\r\n\r\n";

class PvxinRefusalTest : public PvxinTest, public testing::WithParamInterface<RefusalCase> {
 protected:
  void SetUp() override {
    PvxinTest::SetUp();
    CopyFixture(kThreeLabels, "labels.txt");
    WriteFile(dir_ / "empty.txt", "");
    fs::create_hard_link(dir_ / "labels.txt", dir_ / "hard.txt");
    fs::create_symlink("labels.txt", dir_ / "soft.txt");
    fs::create_directory(dir_ / "folder");
  }
};

TEST_P(PvxinRefusalTest, RefusesWithItsStatusAndTouchesNoFile) {
  const RefusalCase& c = GetParam();
  const std::string labels = ReadFile(dir_ / "labels.txt");
  const e2e::RunResult run = Pvxin(c.args);
  EXPECT_EQ(run.exit_status, c.exit_status);
  EXPECT_EQ(run.output, kBanner + c.after_banner);
  std::set<std::string> files = {"STATEDAT.AAA", "labels.txt", "empty.txt",
                                 "hard.txt",     "soft.txt",   "folder"};
  files.insert(c.files.begin(), c.files.end());
  EXPECT_EQ(Files(), files);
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
        RefusalCase{"SameName", {"labels.txt", "labels.txt"}, 4, kSameFile, {}},
        RefusalCase{"SameFileSpelledDifferently", {"labels.txt", "./labels.txt"}, 4, kSameFile, {}},
        RefusalCase{"SameFileThroughAHardLink", {"labels.txt", "hard.txt"}, 4, kSameFile, {}},
        RefusalCase{"SameFileThroughASymlink", {"soft.txt", "labels.txt"}, 4, kSameFile, {}},
        RefusalCase{"LabelFileInAMissingFolder",
                    {"nowhere/labels.txt", "out.pvx"},
                    255,
                    kFormating + "\r\nPath not found in module PVXIN at address 0004:0002\r\n",
                    {}},
        RefusalCase{"LabelFileUnderAFile",
                    {"labels.txt/labels.txt", "out.pvx"},
                    255,
                    kFormating + "\r\nPath not found in module PVXIN at address 0004:0014\r\n",
                    {}},
        RefusalCase{
            "LabelFileIsAFolder",
            {"folder", "out.pvx"},
            255,
            kFormating + "\r\nPath/File access error in module PVXIN at address 0005:0015\r\n",
            {}},
        RefusalCase{"ContactFileInAMissingFolder",
                    {"labels.txt", "nowhere/out.pvx"},
                    255,
                    kFormating + "\r\nPath not found in module PVXIN at address 0006:0002\r\n",
                    {}},
        RefusalCase{
            "ContactFileIsAFolder",
            {"labels.txt", "folder"},
            255,
            kFormating + "\r\nPath/File access error in module PVXIN at address 0006:0015\r\n",
            {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PvxinTest, MissingStateTableIsRefusedBeforeTheArgumentsAndNotCreated) {
  fs::remove(dir_ / "STATEDAT.AAA");
  CopyFixture(kThreeLabels, "labels.txt");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"labels.txt", "out.pvx"}}) {
    const e2e::RunResult run = Pvxin(args);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.output, kBanner + "\r\nUnable to open STATEDAT.AAA\r\n\r\n");
    EXPECT_EQ(Files(), std::set<std::string>{"labels.txt"});
  }
}

TEST_F(PvxinTest, StateTableShorterThanOneEntryIsRefusedAndLeftAsItWas) {
  const std::string short_table = ReadFile(dir_ / "STATEDAT.AAA").substr(0, 31);
  WriteFile(dir_ / "STATEDAT.AAA", short_table);
  CopyFixture(kThreeLabels, "labels.txt");
  const e2e::RunResult run = Pvxin({"labels.txt", "out.pvx"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.output, kBanner + "\r\nUnable to open STATEDAT.AAA\r\n\r\n");
  EXPECT_EQ(Files(), (std::set<std::string>{"STATEDAT.AAA", "labels.txt"}));
  EXPECT_EQ(ReadFile(dir_ / "STATEDAT.AAA"), short_table);
}

TEST_F(PvxinTest, TooLongLineIsFatalAndTheRecordsBeforeItReachTheFile) {
  WriteFile(dir_ / "labels.txt", "Ann Lee\n1 Oak Rd\nJoliet IL 60431\n\n" +
                                     std::string(40000, 'x') + "\n\nBo Kim\n2 Elm\nX IL 1\n\n");
  const e2e::RunResult run = Pvxin({"labels.txt", "out.pvx"});
  EXPECT_EQ(run.exit_status, 255);
  EXPECT_EQ(run.output, kBanner + kFormating +
                            " 1 \r\nOut of string space in module PVXIN at address 000A:0000\r\n");
  EXPECT_EQ(ReadFile(dir_ / "out.pvx").size(), kRecordSize);
}

TEST_F(PvxinTest, FullDiskIsFatalDiskFull) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
  CopyFixture(kThreeLabels, "labels.txt");
  const e2e::RunResult run = Pvxin({"labels.txt", "/dev/full"});
  EXPECT_EQ(run.exit_status, 255);
  EXPECT_EQ(run.output,
            kBanner + kFormating + " 3 \r\nDisk full in module PVXIN at address 000B:001C\r\n");
}

}  // namespace
}  // namespace pvx
