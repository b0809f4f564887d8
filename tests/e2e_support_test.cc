#include "tests/e2e_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

namespace pvx::e2e {
namespace {

bool SigpipePending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE);
}

TEST(WriteAllTest, AReaderThatHasGoneIsAFailedWriteNotASignal) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  EXPECT_FALSE(WriteAll(ends[1], "labels"));
  EXPECT_FALSE(SigpipePending());
  close(ends[1]);
}

// A program that ends without reading its input must not take the test with it.
TEST(StartTest, InputThatTheProgramNeverReadsDoesNotEndTheTest) {
  TempDir dir;
  const RunResult run =
      e2e::Run("/bin/true", {}, {.cwd = dir.path(), .input = std::string(1 << 20, 'x')});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_FALSE(SigpipePending());
}

}  // namespace
}  // namespace pvx::e2e
