#include "importer/run/character_set_vote.h"

#include <gtest/gtest.h>

#include <string>

namespace pvx {
namespace {

CharacterSetVote VoteOn(const std::string& text) {
  CharacterSetVote vote;
  vote.Weigh({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return vote;
}

// The same names saved in each character set, and bytes that tell neither.
TEST(CharacterSetVoteTest, LettersInsideWordsChooseTheCharacterSet) {
  const struct {
    const char* what;
    std::string text;
    std::uint64_t windows_1252, code_page_437;
    bool windows_wins;
    std::string why;
  } kCases[] = {
      {"Windows-1252", "M\xFCller, Jos\xE9\nCaf\xE9 Zo\xEB\nSaint-\xC9tienne\n", 5, 0, true,
       "5 bytes inside words are letters there and not in code page 437, none the reverse"},
      {"code page 437", "M\x81ller, Jos\x82\nCaf\x82 Zo\x89\nSaint-\x90tienne\n", 0, 3, false,
       "byte 0x81 is no letter or sign of Windows-1252"},
      {"code page 437, no byte Windows-1252 lacks",
       "Jos\x82 Zo\x89 Pe\xA4"
       "a\n",
       0, 3, false,
       "3 bytes inside words are letters there and not in Windows-1252, none the reverse"},
      {"one word of each: a tie is code page 437's", "Jos\x82 Zo\xEB\n", 1, 1, false,
       "1 byte inside a word is a letter there and not in Windows-1252, as many the reverse"},
      // Box lines and signs stand between blanks, not inside words.
      {"box lines alone", "\xC9\xCD\xCD\xBB\n\xBA 12 \xBA\n", 0, 0, false,
       "no byte inside a word is a letter there and not in Windows-1252, none the reverse"},
      // Letters that are letters in both (\x8A: Š or è) tell neither.
      {"letters of both",
       "Bo\x8A"
       "ek \x9A"
       "a\n",
       0, 0, false,
       "no byte inside a word is a letter there and not in Windows-1252, none the reverse"},
      // UTF-8 letters are no vote, and a UTF-8 follower of 0x81 is no byte
      // that Windows-1252 lacks.
      {"UTF-8", "M\xC3\xBCller Jos\xC3\xA9 \xC4\x81", 0, 0, false, ""},
      {"UTF-8 beside Windows-1252", "M\xC3\xBCller Jos\xE9\n", 1, 0, true,
       "1 byte inside a word is a letter there and not in code page 437, none the reverse"},
      {"ASCII", "Ann Lee\n1 Oak Rd\n", 0, 0, false, ""},
      {"a letter at the end of the run", "Zo\xEB", 1, 0, true,
       "1 byte inside a word is a letter there and not in code page 437, none the reverse"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const CharacterSetVote vote = VoteOn(c.text);
    EXPECT_EQ(vote.windows_1252, c.windows_1252);
    EXPECT_EQ(vote.code_page_437, c.code_page_437);
    EXPECT_EQ(vote.WindowsWins(), c.windows_wins);
    EXPECT_EQ(vote.InWords(), c.why);
  }
}

// Runs weighed one after the other add their votes; a byte that Windows-1252
// lacks in any of them keeps code page 437.
TEST(CharacterSetVoteTest, VotesOfRunsAddUp) {
  CharacterSetVote vote = VoteOn("Jos\xE9 Zo\xEB");
  EXPECT_TRUE(vote.WindowsWins());
  const std::string dos = "M\x90";
  vote.Weigh({reinterpret_cast<const std::uint8_t*>(dos.data()), dos.size()});
  EXPECT_EQ(vote.windows_1252, 2u);
  EXPECT_EQ(vote.not_utf8, 3u);
  EXPECT_EQ(vote.undefined_in_windows_1252, 0x90);
  EXPECT_FALSE(vote.WindowsWins());
}

}  // namespace
}  // namespace pvx
