/*
 * Runs AnswerInfoOption over a table of argument lists and checks both its result and the exact
 * bytes it wrote to a MemoryOutput.
 */
#include "common/info_options.h"

#include <gtest/gtest.h>

#include "common/memory_file.h"
#include "common/version.h"

namespace pvx {
namespace {

TEST(AnswerInfoOptionTest, HelpAndVersionAreAnsweredOnlyAsTheFirstArgument) {
  struct Case {
    std::vector<std::string> args;
    bool answered;
    std::string output;
  };
  const Case cases[] = {
      {{"--help"}, true, "Usage: tool\n"},
      {{"--version", "x"}, true, std::string("tool ") + kVersion + "\n"},
      {{}, false, ""},
      {{"in.txt", "--help"}, false, ""},
      {{"--helpme"}, false, ""},
      {{"-h"}, false, ""},
  };
  // The output is compared in the unanswered cases too, so a run that goes on must have written
  // nothing.
  for (const Case& c : cases) {
    MemoryOutput out;
    EXPECT_EQ(AnswerInfoOption(c.args, "tool", "Usage: tool\n", out), c.answered)
        << testing::PrintToString(c.args);
    EXPECT_EQ(out.bytes(), c.output);
  }
}

}  // namespace
}  // namespace pvx
