#include "common/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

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

// The share follows each redraw while the run goes on; the last number is
// drawn without it, erasing what it left, as the signal handler's text does.
TEST(ProgressRowTest, TerminalRedrawsShowTheShareAndTheLastNumberErasesIt) {
  MemoryOutput out;
  Console console(out, /*is_terminal=*/true);
  fake_now = {};
  ProgressRow row(console, 14, 14, " ", " ", &FakeNow);
  row.ShowShare([](std::uint64_t number) { return PercentOf(number, 400); });
  row.Show(1);
  for (int i = 2; i <= 255; ++i) row.Show(i);
  fake_now += ProgressRow::kRedrawInterval;
  row.ShowBatchEnd(300);
  row.Finish();
  console.Flush();
  EXPECT_EQ(out.bytes(),
            "\r\x1b[14G 1 (0%) \x1b[K"
            "\r\x1b[14G 300 (75%) \x1b[K"
            "\r\x1b[14G 300 \x1b[K");
  EXPECT_EQ(row.TextBeforeNumber() + "300" + row.TextAfterNumber(), "\r\x1b[14G 300 \x1b[K");
}

TEST(ProgressRowTest, ShareUnknownOrRedirectedShowsTheNumberAlone) {
  for (const bool is_terminal : {false, true}) {
    MemoryOutput out;
    Console console(out, is_terminal);
    ProgressRow row(console, 14, 14, " ", " ");
    row.ShowShare([](std::uint64_t) { return std::optional<int>(); });
    row.Show(7);
    row.Finish();
    console.Flush();
    EXPECT_EQ(out.bytes(), is_terminal ? "\r\x1b[14G 7 \x1b[K" : " 7 ");
  }
}

TEST(PercentOfTest, RoundsDownAndStaysWithinTheWhole) {
  struct Case {
    std::uint64_t part, whole;
    std::optional<int> percent;
  };
  for (const Case& c : {Case{0, 0, std::nullopt}, Case{5, 0, std::nullopt}, Case{0, 7, 0},
                        Case{1, 3, 33}, Case{2, 3, 66}, Case{3, 3, 100}, Case{9, 3, 100},
                        Case{std::uint64_t{1} << 62, std::uint64_t{1} << 63, 50}}) {
    EXPECT_EQ(PercentOf(c.part, c.whole), c.percent) << c.part << " of " << c.whole;
  }
}

}  // namespace
}  // namespace pvx
