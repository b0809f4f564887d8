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

}  // namespace
}  // namespace pvx
