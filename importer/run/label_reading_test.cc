#include "importer/run/label_reading.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "formats/code_page_437.h"

namespace pvx {
namespace {

LetterCounts Counts(std::uint64_t utf8, std::uint64_t code_page_437,
                    std::initializer_list<char32_t> replaced) {
  LetterCounts counts;
  counts.utf8_letters = utf8;
  counts.code_page_437_bytes = code_page_437;
  for (const char32_t letter : replaced) counts.Count(letter, ToCodePage437(letter));
  return counts;
}

struct NoteCase {
  const char* name;
  LetterCounts counts;
  std::optional<std::string> read_as;
  std::string words;
};

TEST(LetterCountsInWordsTest, TellsTheCharacterSetsAndTheLettersWrittenOtherwise) {
  const NoteCase cases[] = {
      {"PlainAsciiIsNothingToTell", Counts(0, 0, {}), "", ""},
      {"Utf8Alone", Counts(2, 0, {}), "", "read as UTF-8 (2 letters)"},
      {"Utf8AndCodePage437", Counts(1, 3, {}), "",
       "read as UTF-8 (1 letter) and code page 437 (3 bytes)"},
      {"CodePage437Alone", Counts(0, 1, {}), "", "read as code page 437 (1 byte)"},
      {"BaseLettersAndUnknownOnes", Counts(3, 0, {U'Ł', U'ś', U'€'}), "",
       "read as UTF-8 (3 letters); 2 letters written as their base letters, 1 letter as \"?\" "
       "(Ł as L, ś as s, € as ?)"},
      // A base letter that is no ASCII letter is shown as the letter it stands for.
      {"BaseLetterBeyondAscii", Counts(1, 0, {U'ǻ'}), "",
       "read as UTF-8 (1 letter); 1 letter written as its base letter (ǻ as å)"},
      {"ConvertedFromTheMarksCharacterSet", Counts(0, 0, {U'Ł'}), "UTF-16LE",
       "read as UTF-16LE; 1 letter written as its base letter (Ł as L)"},
      // --from-code named the character set: only the letters written otherwise are told.
      {"FromCodeTellsOnlyTheLetters", Counts(0, 0, {U'Ł'}), std::nullopt,
       "1 letter written as its base letter (Ł as L)"},
      {"FromCodeWithNothingReplacedIsNothing", Counts(0, 0, {}), std::nullopt, ""},
  };
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LetterCountsInWords(c.counts, c.read_as), c.words);
  }
}

TEST(LetterCountsInWordsTest, NamesTheFirstEightLettersOnly) {
  const std::string words =
      LetterCountsInWords(Counts(9, 0, {U'Ā', U'Ă', U'Ą', U'Ć', U'Ĉ', U'Ċ', U'Č', U'Ď', U'Đ'}), "");
  EXPECT_NE(words.find("(Ā as A, Ă as A, Ą as A, Ć as C, Ĉ as C, Ċ as C, Č as C, Ď as D, ...)"),
            std::string::npos)
      << words;
}

}  // namespace
}  // namespace pvx
