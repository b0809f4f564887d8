// The console of both real programs when it is no terminal (a pipe, a log):
// lines end in LF alone, and --quiet leaves out the banner and the progress
// but never what a refusal or failure tells.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace pvx::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kLabels = "Ann Lee\n1 Oak Rd\nJoliet IL 60431\n\n";

struct ConsoleCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  std::optional<std::string> input;  // standard input; none: /dev/null
  int status;
  // With --quiet: all of the console's text (standard output, or standard
  // error where OUT is -), and the start of standard error's line, if any.
  std::string quiet_console;
  std::string quiet_error_begins;
};
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class ConsoleLinesTest : public testing::TestWithParam<ConsoleCase> {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "labels.txt", kLabels);
    WriteFile(dir_ / "text.pvx", "not records\n");
    WriteFile(dir_ / "IN.PVX", std::string(3 * kRecordSize, 'r'));
    WriteFile(dir_ / "odd.pvx", std::string(kRecordSize + 1, 'r'));
    WriteFile(dir_ / "old.dbf", OldTable());
  }
  RunResult RunCase(bool quiet) {
    const ConsoleCase& c = GetParam();
    std::vector<std::string> args = c.args;
    if (quiet) args.insert(args.begin(), "-q");
    return e2e::Run(c.program == std::string("pvxin") ? PVXIN_PATH : PVXOUT_PATH, args,
                    {.cwd = dir_.path(), .input = c.input});
  }
  TempDir dir_;
};

TEST_P(ConsoleLinesTest, EveryLineEndsInLfAlone) {
  const RunResult run = RunCase(false);
  EXPECT_EQ(run.exit_status, GetParam().status) << run.output << run.errors;
  // With OUT as -, the console is standard error, and standard output the
  // file written, whose CSV rows end in CR LF as CSV's do.
  const bool file_on_output = GetParam().args.back() == "-";
  const std::string& console = file_on_output ? run.errors : run.output;
  EXPECT_EQ(run.errors.find('\r'), std::string::npos) << testing::PrintToString(run.errors);
  if (!file_on_output) {
    EXPECT_EQ(run.output.find('\r'), std::string::npos) << testing::PrintToString(run.output);
  }
  EXPECT_NE(console.find("Parvenox"), std::string::npos) << console;
  EXPECT_TRUE(console.ends_with("\n")) << testing::PrintToString(console);
}

TEST_P(ConsoleLinesTest, QuietLeavesOutBannerAndProgressButNotTheFailure) {
  const ConsoleCase& c = GetParam();
  const RunResult run = RunCase(true);
  EXPECT_EQ(run.exit_status, c.status) << run.output << run.errors;
  // With OUT as -, the console is standard error, and the table standard output.
  if (c.args.back() == "-") {
    EXPECT_EQ(run.errors, c.quiet_console);
    EXPECT_TRUE(run.output.starts_with("LAST_NAME,")) << run.output;
    return;
  }
  EXPECT_EQ(run.output, c.quiet_console);
  if (c.quiet_error_begins.empty()) {
    EXPECT_EQ(run.errors, "");
  } else {
    EXPECT_TRUE(run.errors.starts_with(c.quiet_error_begins)) << run.errors;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pvxin, ConsoleLinesTest,
    testing::Values(
        ConsoleCase{"Converts", "pvxin", {"labels.txt", "c.pvx"}, std::nullopt, 0, "", ""},
        ConsoleCase{"FromStandardInput", "pvxin", {"-", "c.pvx"}, kLabels, 0, "", ""},
        // The check's summary on standard error is what it was asked for.
        ConsoleCase{"Checks",
                    "pvxin",
                    {"--check", "labels.txt"},
                    std::nullopt,
                    0,
                    "",
                    "labels.txt: 1 label, 0 marked\n"},
        ConsoleCase{"OneName",
                    "pvxin",
                    {"labels.txt"},
                    std::nullopt,
                    1,
                    "\nInput file and Output file names Required.\n"
                    "PVXIN [ASCII file name] [PVX file name]\n"
                    "See MANUAL.DOC for more Information.\n\n",
                    "pvxin: "},
        ConsoleCase{"MissingLabels",
                    "pvxin",
                    {"missing.txt", "c.pvx"},
                    std::nullopt,
                    3,
                    "\nUnable to Open InFile$,\n\n",
                    "pvxin: missing.txt: "},
        ConsoleCase{"NotAContactFile",
                    "pvxin",
                    {"labels.txt", "text.pvx"},
                    std::nullopt,
                    6,
                    "\n\nOutput file is not a PVX file.\n\n",
                    "pvxin: text.pvx: "},
        ConsoleCase{"FatalReport",
                    "pvxin",
                    {"missing/labels.txt", "c.pvx"},
                    std::nullopt,
                    255,
                    "\nPath not found in module PVXIN at address 0004:0002\n",
                    "pvxin: missing/labels.txt: "}),
    [](const testing::TestParamInfo<ConsoleCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Pvxout, ConsoleLinesTest,
    testing::Values(
        ConsoleCase{"Converts", "pvxout", {"IN.PVX", "t.dbf"}, std::nullopt, 0, "", ""},
        // The run is then shown on standard error.
        ConsoleCase{
            "ToStandardOutput", "pvxout", {"--format=csv", "IN.PVX", "-"}, std::nullopt, 0, "", ""},
        // The question is no progress: a quiet run asks it too.
        ConsoleCase{"AnsweredNo",
                    "pvxout",
                    {"IN.PVX", "old.dbf"},
                    "n",
                    0,
                    ".DBF File Already Exists.\n\nDelete it and continue? (Y/N)\n\n",
                    "pvxout: old.dbf: kept"},
        ConsoleCase{"OneName",
                    "pvxout",
                    {"IN.PVX"},
                    std::nullopt,
                    1,
                    "PVXOUT [PVX file name] [.DBF File name]\n\n",
                    "pvxout: "},
        ConsoleCase{"MissingInput",
                    "pvxout",
                    {"missing.pvx", "t.dbf"},
                    std::nullopt,
                    2,
                    "Unable to Open PVX File.\n\n",
                    "pvxout: missing.pvx: "},
        ConsoleCase{"NoWholeRecords",
                    "pvxout",
                    {"odd.pvx", "t.dbf"},
                    std::nullopt,
                    5,
                    "PVX File has incorrect format.\n\n",
                    "pvxout: odd.pvx: "}),
    [](const testing::TestParamInfo<ConsoleCase>& info) { return info.param.name; });

}  // namespace
}  // namespace pvx::e2e
