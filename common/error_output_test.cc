#include "common/error_output.h"

#include <gtest/gtest.h>

#include "common/memory_file.h"

namespace pvx {
namespace {

TEST(ErrorOutputTest, EachLineFollowsTheConsoleTextThatGoesWithIt) {
  // One output for both, as on a terminal.
  MemoryOutput screen;
  Console console(screen, false);
  ErrorOutput errors("tool", console, screen);
  console.Write("Unable to Open PVX File.\n\n");
  errors.Complain("in.pvx", "No such file or directory");
  console.Write("Processing Record number 3");
  errors.ComplainOfMissingNames({"in.pvx"});
  errors.ComplainOfMissingNames({});
  console.Flush();
  EXPECT_EQ(screen.bytes(),
            "Unable to Open PVX File.\n\n"
            "tool: in.pvx: No such file or directory\n"
            "Processing Record number 3"
            "tool: missing file operand after 'in.pvx'\n"
            "Try 'tool --help' for more information.\n"
            "tool: missing file operands\n"
            "Try 'tool --help' for more information.\n");
}

TEST(ErrorOutputTest, NoticeGoesAheadOfTheConsoleAndEndsOnlyATerminalsBegunRow) {
  const struct {
    const char* name;
    bool is_terminal;
    const char* held;  // what the console holds when the notice comes
    const char* shown;
  } kCases[] = {
      {"terminal amid a row", true, "Record Number", "Record Number\ntool: c.pvx: waiting\n 5\n"},
      {"terminal at a line's start", true, "Banner\n", "tool: c.pvx: waiting\nBanner\n 5\n"},
      {"terminal with nothing shown", true, "", "tool: c.pvx: waiting\n 5\n"},
      {"file amid a row", false, "Record Number", "tool: c.pvx: waiting\nRecord Number 5\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MemoryOutput screen;
    Console console(screen, c.is_terminal);
    ErrorOutput errors("tool", console, screen);
    console.Write(c.held);
    errors.Notify("c.pvx", "waiting");
    console.Line(" 5");
    console.Flush();
    EXPECT_EQ(screen.bytes(), c.shown);
  }
}

}  // namespace
}  // namespace pvx
