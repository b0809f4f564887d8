// The vector kernels' own rules against the plain path: every label of the
// cases below, at every place relative to the 64-byte words and the windows
// that the kernels classify, gives the record that ImportLabels() gives, and
// the short blocks among them are converted by the kernel itself, not handed
// to ConvertPiece().
#include "importer/pieces/line_kernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/label_generator.h"
#include "common/memory_file.h"
#include "importer/kernels/short_blocks.h"
#include "importer/rules/label_importer.h"
#include "tests/label_test_support.h"

namespace pvx {
namespace {

const StateTable& States() {
  static const StateTable states = InstalledStates();
  return states;
}

std::string PlainRecords(std::string_view labels, const StateTable& states) {
  MemoryInput in(labels);
  MemoryOutput out;
  MemoryOutput screen;
  Console console(screen, /*is_terminal=*/false);
  ProgressRow progress(console, 14, 14, " ", " ");
  {
    BufferedWriter writer(out, 64 * kRecordSize);
    EXPECT_EQ(ImportLabels(in, states, 0, writer, progress).status, ImportStatus::kDone);
    EXPECT_EQ(writer.Flush(), 0);
  }
  return out.bytes();
}

std::string KernelRecords(LineKernel kernel, std::string_view labels, const StateTable& states) {
  std::string records(labels.size() / 2 * kRecordSize + kRecordSize, '\0');
  const PieceResult result =
      ConvertPieceOn(kernel, {reinterpret_cast<const std::uint8_t*>(labels.data()), labels.size()},
                     states, {reinterpret_cast<std::uint8_t*>(records.data()), records.size()});
  EXPECT_EQ(result.consumed, labels.size());
  records.resize(result.records * kRecordSize);
  return records;
}

// The bytes of `labels` that the vector kernel takes on its own, from the start.
std::size_t TakenByTheKernel(LineKernel kernel, std::string_view labels) {
  const auto convert =
      kernel == LineKernel::kAvx2 ? &ConvertShortBlocksAvx2 : &ConvertShortBlocksAvx512;
  std::vector<std::uint8_t> records(labels.size() / 2 * kRecordSize + kRecordSize);
  return convert(reinterpret_cast<const std::uint8_t*>(labels.data()), labels.size(),
                 States().index(), records.data(), records.size() / kRecordSize)
      .consumed;
}

// Label blocks whose every line is short: the field rules at their edges.
const char* const kShortBlocks[] = {
    // The city line: the examples of the rules, state names of one, two and
    // three words, cut cities, ZIP codes in every form, lines too short.
    "Ann Lee\r\n1 Main St\r\nSpringfield IL 62701",
    "Ann Lee\r\n1 Main St\r\nBoise ID 83702-1234",
    "Ann Lee\r\n1 Main St\r\nNew York NY 10001",
    "Ann Lee\r\n1 Main St\r\nAlbany New York 12207",
    "Ann Lee\r\n1 Main St\r\nSpringfield Illinois 62701",
    "Ann Lee\r\n1 Main St\r\nDallas texas 75201-1234",
    "Ann Lee\r\n1 Main St\r\nCharleston West Virginia 25301",
    "Ann Lee\r\n1 Main St\r\nSeat District of Columbia 20001",
    "Ann Lee\r\n1 Main St\r\nSpringfield il 62701",
    "Ann Lee\r\n1 Main St\r\nMiami FL 3312",
    "Ann Lee\r\n1 Main St\r\nAnytown XY 1234-5678",
    "Ann Lee\r\n1 Main St\r\nRancho Palos Verdes CA 90275",
    "Ann Lee\r\n1 Main St\r\nNorth Richland Hills TX 76180",
    "Ann Lee\r\n1 Main St\r\nRancho Santa Margarita California 92688",
    "Ann Lee\r\n1 Main St\r\nBoston",
    "Ann Lee\r\n1 Main St\r\nRye NY",
    "Ann Lee\r\n1 Main St\r\nBoston02108",
    "Ann Lee\r\n1 Main St\r\nSpringfield 62701",
    "Ann Lee\r\n1 Main St\r\nSpringfield IL",
    "Ann Lee\r\n1 Main St\r\nBoise ID83702",
    "Ann Lee\r\n1 Main St\r\nSt Louis 63101",
    "Ann Lee\r\n1 Main St\r\nSalt Lake City 84101",
    "Ann Lee\r\n1 Main St\r\nSpringfield, IL 62701 ,",
    "Ann Lee\r\n1 Main St\r\n, Springfield IL 62701",
    "Ann Lee\r\n1 Main St\r\nA Very Long City Name In Full Texas 75201",
    "Ann Lee\r\n1 Main St\r\na b c d e f g h i j k l m n o p q r s IL 12345",
    "Ann Lee\r\n1 Main St\r\nX Twenty One Characters Long 12345",
    "Ann Lee\r\n1 Main St\r\n1234 678",
    "Ann Lee\r\n1 Main St\r\n12345678",
    "Ann Lee\r\n1 Main St\r\n,,,",
    "Ann Lee\r\n1 Main St\r\n-1234 12345-1234",
    // Nine digits after a blank are the ZIP code and its ZIP+4; ten, or nine
    // without a blank in front, are not.
    "Ann Lee\r\n1 Main St\r\nIthaca NY 148501234",
    "Ann Lee\r\n1 Main St\r\nIthaca NY 1485012345",
    "Ann Lee\r\n1 Main St\r\nIthaca NY,148501234",
    "Ann Lee\r\n1 Main St\r\n148501234",
    // The name: split at its last blank, unless that is its first byte; cut names.
    ", Lee\r\n1 Main St\r\nChicago IL 60601",
    "Ann Lee ,\r\n1 Main St\r\nChicago IL 60601",
    "A\r\n1 Main St\r\nChicago IL 60601",
    ", ,\r\n1 Main St\r\nChicago IL 60601",
    "Ann  Marie ,  Lee\r\n1 Main St\r\nChicago IL 60601",
    "Jo,Ann Lee-Fitzgerald-Montgomery\r\n1 Main St\r\nChicago IL 60601",
    "Maximiliana Josephina Lee\r\n1 Main St\r\nChicago IL 60601",
    // Street, company and notes at their widths and one byte over.
    "Ann Lee\r\n12345678901234567890123456789012345\r\nChicago IL 60601",
    "Ann Lee\r\n123456789012345678901234567890123456\r\nChicago IL 60601",
    "Ann Lee\r\n123456789012345678901234567890\r\n1 Main St\r\nChicago IL 60601",
    "Ann Lee\r\n1234567890123456789012345678901\r\n1 Main St\r\nChicago IL 60601",
    "Ann Lee\r\n123456789012345678901234567890123456789012345678901234567890\r\n"
    "Acme\r\n1 Main St\r\nChicago IL 60601",
    "Ann Lee\r\n1234567890123456789012345678901234567890123456789012345678901\r\n"
    "Acme\r\n1 Main St\r\nChicago IL 60601",
    // Every line count, and lines beyond the tenth.
    "Chicago IL 60601",
    "Ann Lee\r\nChicago IL 60601",
    "Ann Lee\r\nNotes\r\nAcme\r\n1 Main St\r\nChicago IL 60601",
    "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\nChicago IL 60601",
    "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\nChicago IL 60601",
    // Normalising: commas, runs of blanks, blanks and commas mixed, at both ends.
    "  Ann ,, Lee  \r\n1  Main ,St\r\n Chicago ,IL  60601 ",
    "Ann , , , Lee\r\n1,Main,St\r\nChicago,IL,60601",
    ",Ann Lee,\r\n ,1 Main St, \r\n, ,Chicago  IL 60601, ,",
    // The longest short lines: 63 bytes before the line end.
    "Ann Lee\r\n123456789012345678901234567890123456789012345678901234567890123\r\n"
    "Chicago IL 60601",
    "Ann Lee\r\n1,2,3,4,5,6,7,8,9,0  1  2  3  4  5  6  7  8  9  0,,,,,,,,,,,,,,\r\n"
    "Chicago IL 60601",
};

std::string Join(const std::vector<std::string>& blocks, std::string_view line_end) {
  std::string labels;
  for (const std::string& block : blocks) labels += WithLineEnds(block + "\r\n\r\n", line_end);
  return labels;
}

class LineKernelTest : public testing::TestWithParam<LineKernel> {
 protected:
  void SetUp() override {
    if (!CpuRuns(GetParam())) {
      GTEST_SKIP() << "this CPU cannot run the " << LineKernelName(GetParam()) << " kernel";
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Kernels, LineKernelTest,
                         testing::Values(LineKernel::kAvx2, LineKernel::kAvx512),
                         [](const auto& info) { return std::string(LineKernelName(info.param)); });

TEST_P(LineKernelTest, ShortBlocksGiveThePlainRecordsWhereverTheyLie) {
  // Twice over, so that the blocks cross a window of 4 KiB.
  std::vector<std::string> blocks(std::begin(kShortBlocks), std::end(kShortBlocks));
  blocks.insert(blocks.end(), std::begin(kShortBlocks), std::end(kShortBlocks));
  // Behind the blocks, blank lines: the last 128 bytes go to ConvertPiece().
  const std::string tail(200, '\n');
  for (const std::string_view line_end : {"\r\n", "\n", "\r"}) {
    const std::string labels = Join(blocks, line_end);
    ASSERT_GT(labels.size(), 5000u);
    // Blank lines in front shift the blocks to every place within a word.
    for (std::size_t shift = 0; shift < 64; ++shift) {
      SCOPED_TRACE(testing::Message()
                   << "line end " << line_end.size() << " bytes, shift " << shift);
      const std::string text = std::string(shift, ' ') + "\n" + labels + tail;
      EXPECT_EQ(KernelRecords(GetParam(), text, States()), PlainRecords(text, States()));
      EXPECT_GE(TakenByTheKernel(GetParam(), text), shift + 1 + labels.size());
    }
  }
}

// Lines around the kernel's bound of 63 bytes, NULs and a Ctrl-Z, among short
// blocks: what the kernel hands on to ConvertPiece() and takes back.
TEST_P(LineKernelTest, BlocksThatAreNotShortGiveThePlainRecords) {
  using std::string_literals::operator""s;
  const std::string fill = "Ann Lee\r\n1 Main St\r\nChicago IL 60601\r\n\r\n";
  const std::string hard[] = {
      "Ann Lee\r\n" + std::string(64, 'x') + "\r\nChicago IL 60601\r\n\r\n",
      "Ann Lee\r\n" + std::string(65, ',') + "\r\nChicago IL 60601\r\n\r\n",
      "Ann Lee\r\n" + std::string(63, 'x') + "\r\nChicago IL 60601\r\n" + std::string(64, ' ') +
          "\r\n",
      "Ann\0 Lee\r\n1 Main St\r\nChicago IL 60601\r\n\r\n"s,
      "Ann Lee\r\n1 Main St\r\nChicago IL 60601\r\n \0\r\n"s,
      "Ann Lee\r\n1 Main St\r\nChicago IL 60601\r\n\x1A\r\n\r\n",
  };
  for (const std::string& block : hard) {
    for (const std::size_t fills : {0, 1, 3, 4, 40}) {
      SCOPED_TRACE(testing::Message() << fills << " blocks in front of " << block.substr(0, 20));
      std::string text;
      for (std::size_t i = 0; i < fills; ++i) text += fill;
      text += block;
      for (std::size_t i = 0; i < fills; ++i) text += fill;
      const std::string expected = PlainRecords(text, States());
      std::string records(text.size() * kRecordSize, '\0');
      const PieceResult result = ConvertPieceOn(
          GetParam(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, States(),
          {reinterpret_cast<std::uint8_t*>(records.data()), records.size()});
      EXPECT_EQ(records.substr(0, result.records * kRecordSize), expected);
      EXPECT_EQ(result.ended, text.find('\x1A') != std::string::npos);
    }
  }
}

// Messy labels: runs of blanks, tabs, lines of 65 to 200 bytes, many labels
// marked; short blocks and long ones mixed, at places within a word.
TEST_P(LineKernelTest, MessyLabelsGiveThePlainRecordsWhereverTheyLie) {
  const std::string messy = MakeMessyLabels(600);
  for (const std::string_view line_end : {"\r\n", "\n"}) {
    const std::string labels = WithLineEnds(messy, line_end);
    for (const std::size_t shift : {0, 1, 31, 63}) {
      SCOPED_TRACE(testing::Message()
                   << "line end " << line_end.size() << " bytes, shift " << shift);
      const std::string text = std::string(shift, ' ') + "\n" + labels;
      EXPECT_EQ(KernelRecords(GetParam(), text, States()), PlainRecords(text, States()));
    }
  }
}

// A table of names that share a key, in lower case, as duplicates, at the
// width, with bytes beyond ASCII, and one beginning with a blank.
TEST_P(LineKernelTest, StatesAreFoundAsTheTableFindsThem) {
  std::string table;
  for (const auto& [abbrev, name] : {std::pair{"AZ", "Arizona"},
                                     {"AL", "Alabama"},
                                     {"IL", "Illinois"},
                                     {"il", "ILLINOIS"},
                                     {"NY", "new york"},
                                     {"T2", "Twenty Characters Ab"},
                                     {"E1", "\xC9tat"},
                                     {"A1", "A"},
                                     {"B1", " Leading"},
                                     {"XX", ""},
                                     {"Z9", "Z9 ^_`{"}}) {
    std::string entry = std::string(abbrev) + name;
    entry.resize(kStateEntrySize, ' ');
    table += entry;
  }
  StateTable states;
  ASSERT_EQ(states.Load({reinterpret_cast<const std::uint8_t*>(table.data()), table.size()}), 11);
  std::vector<std::string> blocks;
  for (const char* city :
       {"Phoenix Arizona", "Mobile alabama", "Chicago Illinois", "Chicago iLLinois",
        "Buffalo NEW YORK", "Buffalo New Yorks", "Far Twenty Characters Ab",
        "Far Twenty Characters Abc", "X \xC9tat", "X \xE9tat", "Town A", "Town a", "Town Leading",
        "Town  Leading", "Odd z9 ^_`{", "Odd Z9 ~_@["}) {
    for (const char* zip : {" 12345", " 12345-6789", " 1234"}) {
      blocks.push_back(std::string("Ann Lee\r\n1 Main St\r\n") + city + zip);
    }
  }
  const std::string text = Join(blocks, "\r\n") + std::string(200, '\n');
  EXPECT_EQ(KernelRecords(GetParam(), text, states), PlainRecords(text, states));
}

}  // namespace
}  // namespace pvx
