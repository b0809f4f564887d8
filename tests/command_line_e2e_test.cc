// Both real programs' command lines, as a user or a script types them: the
// exit status, standard error and the files left in the folder for each.
// The programs are the built ones, run from a folder without STATEDAT.AAA, so
// pvxin finds the table that the build put beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace pvx::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kTryPvxin = "Try 'pvxin --help' for more information.\n";
const std::string kUnknownCharacterSet =
    ": unknown character set; iconv --list names those that can be read\n";
const std::string kTryPvxout = "Try 'pvxout --help' for more information.\n";
const std::string kPvxinBanner = "\nParvenox File Conversion Utility\n";
const std::string kPvxoutBanner = "\nParvenox\nFile Conversion Utility\n";
const std::string kStandardOutputShowsTheRun =
    " cannot be standard output, which shows the run; ./- names a file called -\n";

// The files every case starts with.
const std::set<std::string> kFolder = {"labels.txt", "empty.txt", "folder",
                                       "IN.PVX",     "empty.pvx", "odd.pvx"};

struct CommandCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  int status;
  std::string errors;               // all of standard error
  std::string output_begins;        // standard output's start; empty: nothing is written there
  std::set<std::string> new_files;  // the names in the folder besides kFolder afterwards
  int language_driver = -1;         // byte 29 of t.dbf, when it is to be checked
};
// Tests are listed by the case's name.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public testing::TestWithParam<CommandCase> {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "labels.txt", "Ann Lee\r\n1 Oak Rd\r\nJoliet IL 60431\r\n\r\n");
    WriteFile(dir_ / "empty.txt", "");
    fs::create_directory(dir_ / "folder");
    WriteFile(dir_ / "IN.PVX", std::string(2 * kRecordSize, 'r'));
    WriteFile(dir_ / "empty.pvx", "");
    WriteFile(dir_ / "odd.pvx", std::string(kRecordSize + 1, 'r'));
  }
  TempDir dir_;
};

TEST_P(CommandLineTest, GivesItsStatusAndStandardErrorAndTouchesOnlyItsFiles) {
  const CommandCase& c = GetParam();
  const std::string program = c.program == std::string("pvxin") ? PVXIN_PATH : PVXOUT_PATH;
  const RunResult run = e2e::Run(program, c.args, {.cwd = dir_.path(), .input = std::nullopt});
  EXPECT_EQ(run.exit_status, c.status);
  EXPECT_EQ(run.errors, c.errors);
  if (c.output_begins.empty()) {
    EXPECT_EQ(run.output, "");
  } else {
    EXPECT_TRUE(run.output.starts_with(c.output_begins)) << run.output;
  }
  std::set<std::string> files = kFolder;
  files.insert(c.new_files.begin(), c.new_files.end());
  EXPECT_EQ(Names(dir_.path()), files);
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  if (c.language_driver >= 0) {
    const std::string table = ReadFile(dir_ / "t.dbf");
    ASSERT_EQ(table.size(), kTableHeaderSize + 2 * kTableRecordSize);
    EXPECT_EQ(static_cast<unsigned char>(table[29]), c.language_driver);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pvxin, CommandLineTest,
    testing::Values(
        CommandCase{"Converts", "pvxin", {"labels.txt", "c.pvx"}, 0, "", kPvxinBanner, {"c.pvx"}},
        CommandCase{"OptionsEndAtTwoDashes",
                    "pvxin",
                    {"--", "--help", "c.pvx"},
                    3,
                    "pvxin: --help: No such file or directory\n",
                    kPvxinBanner,
                    {}},
        // Told before the state-name table and the label file are looked at.
        CommandCase{"UnknownCharacterSet",
                    "pvxin",
                    {"--from-code=NO-SUCH-CODE", "missing.txt", "out.pvx"},
                    1,
                    "pvxin: --from-code=NO-SUCH-CODE" + kUnknownCharacterSet + kTryPvxin,
                    "",
                    {}},
        CommandCase{"CharacterSetWithItsNameApart",
                    "pvxin",
                    {"labels.txt", "c.pvx", "--from-code", "UTF-8"},
                    0,
                    "",
                    kPvxinBanner,
                    {"c.pvx"}},
        CommandCase{"UnknownLongOption",
                    "pvxin",
                    {"--bogus", "labels.txt", "c.pvx"},
                    1,
                    "pvxin: unrecognized option '--bogus'\n" + kTryPvxin,
                    "",
                    {}},
        CommandCase{"UnknownShortOption",
                    "pvxin",
                    {"-y", "labels.txt", "c.pvx"},
                    1,
                    "pvxin: invalid option -- 'y'\n" + kTryPvxin,
                    "",
                    {}},
        CommandCase{"UnknownOptionAfterTheNames",
                    "pvxin",
                    {"labels.txt", "c.pvx", "--verbose"},
                    1,
                    "pvxin: unrecognized option '--verbose'\n" + kTryPvxin,
                    "",
                    {}},
        CommandCase{"ReportAfterTheNames",
                    "pvxin",
                    {"labels.txt", "c.pvx", "--report"},
                    0,
                    "labels.txt: 1 label, 0 marked\n",
                    kPvxinBanner,
                    {"c.pvx"}},
        // A check opens no contact file: a second name is neither created nor refused.
        CommandCase{"CheckLeavesNoFileBehind",
                    "pvxin",
                    {"--check", "labels.txt", "c.pvx"},
                    0,
                    "labels.txt: 1 label, 0 marked\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"CheckWithDashAsSecondName",
                    "pvxin",
                    {"labels.txt", "-", "--check"},
                    0,
                    "labels.txt: 1 label, 0 marked\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"CheckWithoutAName",
                    "pvxin",
                    {"--check"},
                    1,
                    "pvxin: missing file operands\n" + kTryPvxin,
                    kPvxinBanner,
                    {}},
        CommandCase{"CheckOfAMissingLabelFile",
                    "pvxin",
                    {"--check", "missing.txt"},
                    3,
                    "pvxin: missing.txt: No such file or directory\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"CheckOfAFolderIsTheFatalReport",
                    "pvxin",
                    {"--check", "folder"},
                    255,
                    "pvxin: folder: Is a directory\n",
                    kPvxinBanner,
                    {}},
        CommandCase{
            "HelpAfterTheNames", "pvxin", {"labels.txt", "--help"}, 0, "", "Usage: pvxin", {}},
        CommandCase{"NoNames",
                    "pvxin",
                    {},
                    1,
                    "pvxin: missing file operands\n" + kTryPvxin,
                    kPvxinBanner,
                    {}},
        CommandCase{"OneName",
                    "pvxin",
                    {"labels.txt"},
                    1,
                    "pvxin: missing file operand after 'labels.txt'\n" + kTryPvxin,
                    kPvxinBanner,
                    {}},
        CommandCase{"DashAsContactFile",
                    "pvxin",
                    {"labels.txt", "-"},
                    1,
                    "pvxin: -: the contact file" + kStandardOutputShowsTheRun + kTryPvxin,
                    "",
                    {}},
        CommandCase{"FileCalledDash", "pvxin", {"labels.txt", "./-"}, 0, "", kPvxinBanner, {"-"}},
        CommandCase{"MissingLabelFile",
                    "pvxin",
                    {"missing.txt", "c.pvx"},
                    3,
                    "pvxin: missing.txt: No such file or directory\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"EmptyLabelFile",
                    "pvxin",
                    {"empty.txt", "c.pvx"},
                    3,
                    "pvxin: empty.txt: is empty\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"EmptyStandardInput",
                    "pvxin",
                    {"-", "c.pvx"},
                    3,
                    "pvxin: -: is empty\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"SameFile",
                    "pvxin",
                    {"labels.txt", "./labels.txt"},
                    4,
                    "pvxin: ./labels.txt: is the same file as the label file\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"LabelFileIsAFolder",
                    "pvxin",
                    {"folder", "c.pvx"},
                    255,
                    "pvxin: folder: Is a directory\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"LabelFileInAMissingFolder",
                    "pvxin",
                    {"nowhere/labels.txt", "c.pvx"},
                    255,
                    "pvxin: nowhere/labels.txt: No such file or directory\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"ContactFileInAMissingFolder",
                    "pvxin",
                    {"labels.txt", "nowhere/c.pvx"},
                    255,
                    "pvxin: nowhere/c.pvx: No such file or directory\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"ContactFileIsAFolder",
                    "pvxin",
                    {"labels.txt", "folder"},
                    6,
                    "pvxin: folder: Is a directory\n",
                    kPvxinBanner,
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

const std::string kUnknownCodePage =
    ": unknown code page; accepted are none, 437, 737, 850, 852, 857, 861, 865, 866, 1250, 1251, "
    "1252, "
    "1253, 1254, 10000\n";

const std::string kUnknownFormat =
    ": unknown format; accepted are dbf, csv, vcard, xlsx, pdf, labels\n";

INSTANTIATE_TEST_SUITE_P(
    Pvxout, CommandLineTest,
    testing::Values(
        CommandCase{"CodePageWithItsNumberApart",
                    "pvxout",
                    {"--codepage", "437", "IN.PVX", "t.dbf"},
                    0,
                    "",
                    kPvxoutBanner,
                    {"t.dbf"},
                    0x01},
        CommandCase{"CodePageWithItsNumberJoined",
                    "pvxout",
                    {"--codepage=437", "IN.PVX", "t.dbf"},
                    0,
                    "",
                    kPvxoutBanner,
                    {"t.dbf"},
                    0x01},
        CommandCase{"CodePageAfterTheNames",
                    "pvxout",
                    {"IN.PVX", "t.dbf", "--codepage=850"},
                    0,
                    "",
                    kPvxoutBanner,
                    {"t.dbf"},
                    0x02},
        // Without the option the table names the DOS program's code page; none names none.
        CommandCase{"NoCodePageIs437",
                    "pvxout",
                    {"IN.PVX", "t.dbf"},
                    0,
                    "",
                    kPvxoutBanner,
                    {"t.dbf"},
                    0x01},
        CommandCase{"CodePageNone",
                    "pvxout",
                    {"--codepage=none", "IN.PVX", "t.dbf"},
                    0,
                    "",
                    kPvxoutBanner,
                    {"t.dbf"},
                    0},
        CommandCase{"CodePageTakesTheNextWordAsItsNumber",
                    "pvxout",
                    {"--codepage", "IN.PVX", "t.dbf"},
                    1,
                    "pvxout: --codepage=IN.PVX" + kUnknownCodePage + kTryPvxout,
                    "",
                    {}},
        CommandCase{"UnknownCodePage",
                    "pvxout",
                    {"IN.PVX", "t.dbf", "--codepage=999"},
                    1,
                    "pvxout: --codepage=999" + kUnknownCodePage + kTryPvxout,
                    "",
                    {}},
        CommandCase{"CodePageWithoutItsNumber",
                    "pvxout",
                    {"IN.PVX", "t.dbf", "--codepage"},
                    1,
                    "pvxout: option '--codepage' requires an argument\n" + kTryPvxout,
                    "",
                    {}},
        CommandCase{"FormatWithItsNameApart",
                    "pvxout",
                    {"IN.PVX", "--format", "csv", "t.csv"},
                    0,
                    "",
                    kPvxoutBanner,
                    {"t.csv"}},
        CommandCase{"UnknownSheet",
                    "pvxout",
                    {"--sheet=5159", "IN.PVX", "t.pdf"},
                    1,
                    "pvxout: --sheet=5159: unknown sheet; accepted are 5160, 5161, 5162, 5163, "
                    "8160, L7160, L7161, L7163\n" +
                        kTryPvxout,
                    "",
                    {}},
        // A sheet for a format that prints on none is a mistake, not a choice to ignore.
        CommandCase{"SheetForATable",
                    "pvxout",
                    {"--sheet=L7160", "IN.PVX", "t.dbf"},
                    1,
                    "pvxout: t.dbf: --sheet names a label sheet, but a dBASE table is written\n" +
                        kTryPvxout,
                    "",
                    {}},
        CommandCase{"YesBeforeTheNames",
                    "pvxout",
                    {"-y", "IN.PVX", "t.dbf"},
                    0,
                    "",
                    kPvxoutBanner,
                    {"t.dbf"}},
        CommandCase{"UnknownFormat",
                    "pvxout",
                    {"--format=CSW", "IN.PVX", "t.csv"},
                    1,
                    "pvxout: --format=CSW" + kUnknownFormat + kTryPvxout,
                    "",
                    {}},
        CommandCase{"EmptyFormat",
                    "pvxout",
                    {"IN.PVX", "t.csv", "--format="},
                    1,
                    "pvxout: --format=" + kUnknownFormat + kTryPvxout,
                    "",
                    {}},
        CommandCase{"FormatWithoutItsName",
                    "pvxout",
                    {"IN.PVX", "t.csv", "--format"},
                    1,
                    "pvxout: option '--format' requires an argument\n" + kTryPvxout,
                    "",
                    {}},
        CommandCase{"ThirdName",
                    "pvxout",
                    {"IN.PVX", "t.dbf", "labels.txt"},
                    1,
                    "pvxout: extra operand 'labels.txt'\n" + kTryPvxout,
                    kPvxoutBanner,
                    {}},
        CommandCase{"MisspelledLongOption",
                    "pvxout",
                    {"--code-page=437", "IN.PVX", "t.dbf"},
                    1,
                    "pvxout: unrecognized option '--code-page=437'\n" + kTryPvxout,
                    "",
                    {}},
        CommandCase{"UnknownShortOption",
                    "pvxout",
                    {"IN.PVX", "-x", "t.dbf"},
                    1,
                    "pvxout: invalid option -- 'x'\n" + kTryPvxout,
                    "",
                    {}},
        CommandCase{"OptionsEndAtTwoDashes",
                    "pvxout",
                    {"--", "--codepage=437", "t.dbf"},
                    2,
                    "pvxout: --codepage=437: No such file or directory\n",
                    kPvxoutBanner,
                    {}},
        CommandCase{"VersionAfterTheNames",
                    "pvxout",
                    {"IN.PVX", "t.dbf", "--version"},
                    0,
                    "",
                    "pvxout ",
                    {}},
        CommandCase{"OneName",
                    "pvxout",
                    {"IN.PVX"},
                    1,
                    "pvxout: missing file operand after 'IN.PVX'\n" + kTryPvxout,
                    kPvxoutBanner,
                    {}},
        // The table goes to standard output, and the run is shown on standard error.
        CommandCase{"DashAsTableIsStandardOutput",
                    "pvxout",
                    {"IN.PVX", "-"},
                    0,
                    kPvxoutBanner + "Converts .PVX files to .DBF files\n\n" +
                        "Processing Record number 2\nConversion Complete.\n",
                    std::string(1, '\x03'),
                    {}},
        CommandCase{"TableCalledDash", "pvxout", {"IN.PVX", "./-"}, 0, "", kPvxoutBanner, {"-"}},
        CommandCase{"MissingContactFile",
                    "pvxout",
                    {"missing.pvx", "t.dbf"},
                    2,
                    "pvxout: missing.pvx: No such file or directory\n",
                    kPvxoutBanner,
                    {}},
        CommandCase{"ContactFileIsAFolder",
                    "pvxout",
                    {"folder", "t.dbf"},
                    2,
                    "pvxout: folder: Is a directory\n",
                    kPvxoutBanner,
                    {}},
        CommandCase{"EmptyContactFile",
                    "pvxout",
                    {"empty.pvx", "t.dbf"},
                    3,
                    "pvxout: empty.pvx: is empty\n",
                    kPvxoutBanner,
                    {}},
        CommandCase{"EmptyStandardInput",
                    "pvxout",
                    {"-", "t.dbf"},
                    3,
                    "pvxout: -: is empty\n",
                    kPvxoutBanner,
                    {}},
        CommandCase{"ContactFileOfNoWholeRecords",
                    "pvxout",
                    {"odd.pvx", "t.dbf"},
                    5,
                    "pvxout: odd.pvx: is no multiple of 218 bytes\n",
                    kPvxoutBanner,
                    {}},
        CommandCase{"TableIsAFolder",
                    "pvxout",
                    {"IN.PVX", "folder"},
                    4,
                    "pvxout: folder: Is a directory\n",
                    kPvxoutBanner,
                    {}},
        CommandCase{"TableInAMissingFolder",
                    "pvxout",
                    {"IN.PVX", "nowhere/t.dbf"},
                    4,
                    "pvxout: nowhere/t.dbf: No such file or directory\n",
                    kPvxoutBanner,
                    {}},
        CommandCase{"SameFile",
                    "pvxout",
                    {"IN.PVX", "./IN.PVX"},
                    8,
                    "pvxout: ./IN.PVX: is the same file as the contact record file\n",
                    kPvxoutBanner,
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pvx::e2e
