#include "common/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "common/memory_file.h"
#include "common/posix_file.h"
#include "common/version.h"

namespace pvx {
namespace {

constexpr ExitStatus kToolStatuses[] = {
    {0, "converted"},
    {kExitUsage, "refused"},
    {100, "the output could not be written, so that its words wrap beside the widest number"},
};
const ProgramText kTool = {"tool", "[OPTION]... IN OUT", "Converts IN into OUT.\n",
                           "Errors go to standard error.\n\n", kToolStatuses};

// What the options of the tool under test were given.
struct Taken {
  std::string codepage;
  bool yes = false;
  std::string form = "untaken";
};

std::vector<Option> ToolOptions(Taken& taken) {
  return {
      {"codepage", 0, "N",
       "the code page of the table's text, so that readers decode its letters; one of 437 "
       "and 850",
       [&taken](const std::string& n) -> std::string {
         if (n != "437" && n != "850") return "unknown code page";
         taken.codepage = n;
         return "";
       }},
      {"yes", 'y', "", "answer yes",
       [&taken](const std::string&) -> std::string {
         taken.yes = true;
         return "";
       }},
      {"form", 0, "F", "the form of the output: text, or json",
       [&taken](const std::string& form) -> std::string {
         if (!form.empty() && form != "json") return "unknown form";
         taken.form = form;
         return "";
       },
       /*argument_optional=*/true},
  };
}

// Runs `run` with file descriptor 2 going to a file of its own, as getopt_long
// writes its messages there, and returns what was written to it.
std::string StandardErrorOf(const std::function<void()>& run) {
  std::fflush(stderr);
  std::FILE* capture = std::tmpfile();
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(capture), STDERR_FILENO);
  run();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::rewind(capture);
  std::string text;
  for (int c; (c = std::fgetc(capture)) != EOF;) text += static_cast<char>(c);
  std::fclose(capture);
  return text;
}

struct Case {
  std::vector<std::string> args;
  std::optional<int> exit_status;
  std::vector<std::string> names;
  std::string codepage;
  bool yes;
  std::string errors;
  std::string form = "untaken";
};

TEST(ReadCommandLineTest, OptionsStandAnywhereAndRefusalsSayWhyOnStandardError) {
  const std::string try_help = "Try 'tool --help' for more information.\n";
  const Case cases[] = {
      {{"a", "b"}, std::nullopt, {"a", "b"}, "", false, ""},
      {{"--codepage=437", "a", "b"}, std::nullopt, {"a", "b"}, "437", false, ""},
      {{"a", "--codepage", "850", "b"}, std::nullopt, {"a", "b"}, "850", false, ""},
      {{"a", "b", "-y", "--code=437"}, std::nullopt, {"a", "b"}, "437", true, ""},
      {{"a", "--", "--yes", "-"}, std::nullopt, {"a", "--yes", "-"}, "", false, ""},
      {{"-", "./-"}, std::nullopt, {"-", "./-"}, "", false, ""},
      {{"a", "--bogus", "b"}, 1, {}, "", false, "tool: unrecognized option '--bogus'\n" + try_help},
      {{"-q", "a"}, 1, {}, "", false, "tool: invalid option -- 'q'\n" + try_help},
      {{"a", "b", "--codepage"},
       1,
       {},
       "",
       false,
       "tool: option '--codepage' requires an argument\n" + try_help},
      {{"--yes=no"},
       1,
       {},
       "",
       false,
       "tool: option '--yes' doesn't allow an argument\n" + try_help},
      {{"--codepage", "999", "a", "b"},
       1,
       {},
       "",
       false,
       "tool: --codepage=999: unknown code page\n" + try_help},
      // An optional argument is taken only after "=": a word after the option is a name.
      {{"--form", "a"}, std::nullopt, {"a"}, "", false, "", ""},
      {{"a", "--form=json"}, std::nullopt, {"a"}, "", false, "", "json"},
      {{"--form", "json"}, std::nullopt, {"json"}, "", false, "", ""},
      {{"--fo=json", "a"}, std::nullopt, {"a"}, "", false, "", "json"},
      {{"--form=xml"}, 1, {}, "", false, "tool: --form=xml: unknown form\n" + try_help},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Taken taken;
    MemoryOutput out;
    PosixFile errors(STDERR_FILENO);
    CommandLine command_line;
    const std::string written = StandardErrorOf(
        [&] { command_line = ReadCommandLine(c.args, kTool, ToolOptions(taken), out, errors); });
    errors.release();
    EXPECT_EQ(command_line.exit_status, c.exit_status);
    EXPECT_EQ(command_line.names, c.names);
    EXPECT_EQ(taken.codepage, c.codepage);
    EXPECT_EQ(taken.yes, c.yes);
    EXPECT_EQ(taken.form, c.form);
    EXPECT_EQ(written, c.errors);
    EXPECT_EQ(out.bytes(), "");
  }
}

TEST(ReadCommandLineTest, HelpListsEveryOptionAndEndsTheReadingWherever) {
  const std::string help =
      "Usage: tool [OPTION]... IN OUT\n"
      "Converts IN into OUT.\n"
      "\n"
      "Options:\n"
      "      --codepage=N  the code page of the table's text, so that readers decode\n"
      "                    its letters; one of 437 and 850\n"
      "  -y, --yes         answer yes\n"
      "      --form[=F]    the form of the output: text, or json\n"
      "      --help        print this help and exit\n"
      "      --version     print the program's name and version and exit\n"
      "\n"
      "Errors go to standard error.\n"
      "\n"
      "Exit status:\n"
      "  0    converted\n"
      "  1    refused\n"
      "  100  the output could not be written, so that its words wrap beside the\n"
      "       widest number\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--help"}, help},
      {{"a", "b", "--help", "--bogus"}, help},
      {{"a", "--vers"}, std::string("tool ") + kVersion + "\n"},
  };
  for (const auto& [args, text] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    Taken taken;
    MemoryOutput out;
    MemoryOutput errors;
    const CommandLine command_line = ReadCommandLine(args, kTool, ToolOptions(taken), out, errors);
    EXPECT_EQ(command_line.exit_status, 0);
    EXPECT_EQ(out.bytes(), text);
    EXPECT_EQ(errors.bytes(), "");
  }
}

TEST(ReadCommandLineTest, VersionEndsWithTheProgramsDetails) {
  ProgramText tool = kTool;
  tool.version_details = "kernel: avx2\n";
  Taken taken;
  MemoryOutput out;
  MemoryOutput errors;
  const CommandLine command_line =
      ReadCommandLine({"--version"}, tool, ToolOptions(taken), out, errors);
  EXPECT_EQ(command_line.exit_status, 0);
  EXPECT_EQ(out.bytes(), std::string("tool ") + kVersion + "\nkernel: avx2\n");
  EXPECT_EQ(errors.bytes(), "");
}

}  // namespace
}  // namespace pvx
