#include "importer/lists/clean_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace pvx {
namespace {

struct Expected {
  std::string text;
  bool line_end;
  bool dropped;
};

void ExpectCleaned(const std::string& given, const Expected& expected) {
  std::string scratch;
  const CleanedText fast = CleanText(given, scratch);
  EXPECT_EQ(fast.text, expected.text);
  EXPECT_EQ(fast.line_end, expected.line_end);
  EXPECT_EQ(fast.dropped, expected.dropped);
  std::string plain_scratch;
  const CleanedText plain = CleanTextPlain(given, plain_scratch);
  EXPECT_EQ(plain.text, expected.text);
  EXPECT_EQ(plain.line_end, expected.line_end);
  EXPECT_EQ(plain.dropped, expected.dropped);
}

TEST(CleanTextTest, LineEndsBecomeBlanksNulsAndCtrlZsGoOtherBytesStay) {
  struct Case {
    const char* what;
    std::string given;
    Expected expected;
  };
  const Case cases[] = {
      {"empty", "", {"", false, false}},
      {"blanks alone", "        ", {"", false, false}},
      {"trailing blanks go, leading ones stay", "  Main St   ", {"  Main St", false, false}},
      {"tabs and other control characters stay",
       "Suite\t100\x01 Main\x1f Street\x7f",
       {"Suite\t100\x01 Main\x1f Street\x7f", false, false}},
      {"CR LF is one blank", "one\r\ntwo", {"one two", true, false}},
      {"a CR and an LF alone are blanks each", "a\rb\nc\n\r", {"a b c", true, false}},
      {"a line end at the end is trimmed as a blank", "text\r\n", {"text", true, false}},
      {"a Ctrl-Z in the ninth byte and past it",
       "12345678\x1a"
       "9\x1a",
       {"123456789", false, true}},
      {"a NUL goes", std::string("ab\0cd", 5), {"abcd", false, true}},
      {"bytes above DEL are letters",
       "Caf\x82 \xff\x80\x9f\xa0",
       {"Caf\x82 \xff\x80\x9f\xa0", false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectCleaned(c.given, c.expected);
  }
}

TEST(CleanTextTest, TheWordAtATimeScanAgreesWithTheByteByByteOne) {
  // Texts of every length up to five words, mostly letters, with a rare
  // control byte, tab, line end or blank anywhere in them.
  std::mt19937 random(7);
  const char rare[] = {'\t', '\r', '\n', ' ', '\x00', '\x1a', '\x1f', '\x19', '\x1b', '\x80'};
  for (int round = 0; round < 20000; ++round) {
    std::string given(std::uniform_int_distribution<std::size_t>(0, 40)(random), 'x');
    for (char& c : given) {
      const int pick = std::uniform_int_distribution<int>(0, 30)(random);
      c = pick < 10 ? rare[pick]
                    : static_cast<char>(std::uniform_int_distribution<int>(0x20, 0xFF)(random));
    }
    std::string fast_scratch;
    std::string plain_scratch;
    const CleanedText fast = CleanText(given, fast_scratch);
    const CleanedText plain = CleanTextPlain(given, plain_scratch);
    ASSERT_EQ(fast.text, plain.text) << round;
    ASSERT_EQ(fast.line_end, plain.line_end) << round;
    ASSERT_EQ(fast.dropped, plain.dropped) << round;
  }
}

}  // namespace
}  // namespace pvx
