#include "common/console.h"

#include <gtest/gtest.h>

#include "common/memory_file.h"

namespace pvx {
namespace {

ProgressRow::Clock::time_point fake_now;
ProgressRow::Clock::time_point FakeNow() { return fake_now; }

TEST(ProgressRowTest, RedirectedOutputShowsOnlyTheLastNumberPaddedToItsColumn) {
  MemoryOutput out;
  Console console(out, /*is_terminal=*/false);
  console.Write("Processing Record number");
  ProgressRow row(console, 25, 26, "", "");
  for (int i = 1; i <= 1000; ++i) row.Show(i);
  row.Finish();
  console.Flush();
  EXPECT_EQ(out.bytes(), "Processing Record number 1000");
}

TEST(ProgressRowTest, RedirectedOutputWithoutNumbersGetsNothing) {
  MemoryOutput out;
  Console console(out, false);
  ProgressRow row(console, 14, 14, " ", " ");
  row.Finish();
  console.Flush();
  EXPECT_EQ(out.bytes(), "");
}

TEST(ProgressRowTest, TerminalIsRedrawnAtMostPerIntervalAndAlwaysForTheLast) {
  MemoryOutput out;
  Console console(out, /*is_terminal=*/true);
  fake_now = {};
  ProgressRow row(console, 14, 14, " ", " ", &FakeNow);
  row.Show(1);                                  // the first number is drawn at once
  for (int i = 2; i <= 5000; ++i) row.Show(i);  // the clock stands still: no redraw
  fake_now += ProgressRow::kRedrawInterval;
  for (int i = 5001; i <= 5300; ++i) row.Show(i);  // one redraw, when the clock is next read
  row.Finish();
  console.Flush();
  EXPECT_EQ(out.bytes(),
            "\r\x1b[14G 1 "
            "\r\x1b[14G 5121 "
            "\r\x1b[14G 5300 ");
}

}  // namespace
}  // namespace pvx
