// The choice of kernel, and the vector kernels' own rules against the plain
// path: every label of the cases below, at every place relative to the
// 64-byte words and the windows that the kernels classify, gives the record
// that ImportLabels() gives, and the short blocks among them are converted by
// the kernel itself, not handed to ConvertPiece().
#include "importer/pieces/kernel_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "bench/label_generator.h"
#include "common/memory_file.h"
#include "importer/kernels/short_blocks.h"
#include "importer/rules/field_rules.h"
#include "importer/rules/label_importer.h"
#include "importer/rules/label_text.h"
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

std::string KernelRecords(Kernel kernel, std::string_view labels, const StateTable& states) {
  std::string records(labels.size() / 2 * kRecordSize + kRecordSize, '\0');
  const PieceResult result =
      ConvertPieceOn(kernel, {reinterpret_cast<const std::uint8_t*>(labels.data()), labels.size()},
                     states, {reinterpret_cast<std::uint8_t*>(records.data()), records.size()});
  EXPECT_EQ(result.consumed, labels.size());
  records.resize(result.records * kRecordSize);
  return records;
}

// The bytes of `labels` that the vector kernel takes on its own, from the start.
std::size_t TakenByTheKernel(Kernel kernel, std::string_view labels) {
  const auto convert =
      kernel == Kernel::kAvx2 ? &ConvertShortBlocksAvx2 : &ConvertShortBlocksAvx512;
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
    // Lines of 8 and 9 bytes that end in a ZIP+4: no room for a ZIP code in front of it.
    "Ann Lee\r\n1 Main St\r\nA B-1234",
    "Ann Lee\r\n1 Main St\r\nA BC-1234",
    "Ann Lee\r\n1 Main St\r\nAB C-1234",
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

class ShortBlockKernelTest : public testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override {
    if (!CpuRuns(GetParam())) {
      GTEST_SKIP() << "this CPU cannot run the " << KernelName(GetParam()) << " kernel";
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Kernels, ShortBlockKernelTest,
                         testing::Values(Kernel::kAvx2, Kernel::kAvx512),
                         [](const auto& info) { return std::string(KernelName(info.param)); });

TEST_P(ShortBlockKernelTest, ShortBlocksGiveThePlainRecordsWhereverTheyLie) {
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
TEST_P(ShortBlockKernelTest, BlocksThatAreNotShortGiveThePlainRecords) {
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
// marked, at places within a word.
TEST_P(ShortBlockKernelTest, MessyLabelsGiveThePlainRecordsWhereverTheyLie) {
  const std::string messy = MakeMessyLabels(600);
  for (const std::string_view line_end : {"\r\n", "\n"}) {
    const std::string labels = WithLineEnds(messy, line_end);
    for (const std::size_t shift : {0, 1, 31, 63}) {
      SCOPED_TRACE(testing::Message()
                   << "line end " << line_end.size() << " bytes, shift " << shift);
      const std::string text = std::string(shift, ' ') + "\n" + labels;
      EXPECT_EQ(KernelRecords(GetParam(), text, States()), PlainRecords(text, States()));
      // The kernel takes them all itself, long lines and all.
      EXPECT_GE(TakenByTheKernel(GetParam(), text + std::string(200, '\n')), text.size());
    }
  }
}

// Words of text, `length` bytes of them with a blank between each two.
std::string Words(std::size_t length, std::string_view word = "Lorem") {
  std::string text;
  while (text.size() < length) text += std::string(text.empty() ? "" : " ") + std::string(word);
  text.resize(length);
  if (text.back() == ' ') text.back() = 'x';
  return text;
}

// Blocks with lines of 64 bytes and more: the fields take their front, the
// name's last word and the city line's state and ZIP code come from its end,
// and the blanks and commas that normalising drops run across its words.
std::vector<std::string> LongLineBlocks() {
  const std::string name = "Ann Lee\r\n";
  const std::string city = "\r\nChicago IL 60601";
  std::vector<std::string> blocks;
  for (const std::size_t length : {64, 65, 127, 128, 129, 200, 1000}) {
    blocks.push_back(name + Words(length) + city);                 // a street
    blocks.push_back(Words(length) + " Lee\r\n1 Main St" + city);  // a name
    blocks.push_back(name + "1 Main St\r\n" + Words(length) + " Boise ID 83702-1234");
    blocks.push_back(name + "1 Main St\r\n" + Words(length) + " Charleston West Virginia 25301");
    blocks.push_back(name + "1 Main St\r\n" + Words(length) + " Ithaca NY 148501234");
    blocks.push_back(name + "1 Main St\r\n" + Words(length) + " XY");
    blocks.push_back(name + "1 Main St\r\n" + Words(length, "Abcdefghijklmnopqrstuvw") + " IL");
    // Padded with blanks, so that normalising leaves a short line.
    blocks.push_back("  Ann" + std::string(length, ' ') + "Lee  \r\n1 Main St" + city);
    blocks.push_back(name + "1 Main St\r\nBoise" + std::string(length, ' ') + "ID 83702 " + city);
    // Without a blank: the name is its last name, the city line its city.
    blocks.push_back(std::string(length, 'x') + "\r\n1 Main St" + city);
    blocks.push_back(name + "1 Main St\r\n" + std::string(length, '9'));
    // Blank lines of that length, as one of the block's lines and as the
    // one that ends it.
    blocks.push_back(name + "1 Main St" + city + "\r\n" + std::string(length, ' '));
  }
  // Lines longer than the room of a kept line, whose last bytes the walker
  // moved behind its front, at every place relative to those moves.
  for (std::size_t length = 250; length < 400; length += 9) {
    blocks.push_back(Words(length) + " Fitzgerald\r\n1 Main St" + city);
    blocks.push_back(name + "1 Main St\r\n" + Words(length) + " Springfield Illinois 62701");
  }
  // The name's last blank beyond byte 64, its last word at its end.
  blocks.push_back(Words(90) + " Fitzgerald-Montgomery-Smythe\r\n1 Main St" + city);
  // A city line of 100 bytes whose state and ZIP code stand past byte 64,
  // and one whose state name of three words begins there.
  blocks.push_back(name + "1 Main St\r\n" + Words(80) + " Springfield IL 62701-1234");
  blocks.push_back(name + "1 Main St\r\n" + Words(60) + " Seat District of Columbia 20001");
  // Runs of blanks and commas across the boundaries of the 64-byte words.
  for (const std::size_t at : {58, 60, 62, 63, 64, 120, 126}) {
    for (const std::string run : {"  ,,  ,,  ", ",,,,,,,,,,", "          ", " , , , , ,"}) {
      const std::string line = Words(at) + run + Words(40, "Dolor") + run;
      blocks.push_back(name + line + city);
      blocks.push_back(name + "1 Main St\r\n" + line + " IL 62701");
      blocks.push_back(line + "\r\n1 Main St" + city);
    }
  }
  // More than ten lines, the long ones among those dropped too.
  std::string many = name;
  for (int i = 0; i < 12; ++i) many += Words(i % 2 ? 70 : 10) + "\r\n";
  blocks.push_back(many + "Chicago IL 60601");
  // Past the most lines kept, a line of blanks alone still ends the label.
  for (const std::size_t length : {10, 64, 100}) {
    blocks.push_back(many + "Chicago IL 60601\r\n" + std::string(length, ' '));
  }
  return blocks;
}

// The lines of kMaxLineLength bytes that the kernels take, and one more that
// is too long to read.
TEST(EveryKernelTest, LinesAsLongAsTheLongestLineReadGiveThePlainRecords) {
  std::string labels = "Ann Lee\r\n" + Words(kMaxLineLength) + "\r\nChicago IL 60601\r\n\r\n";
  labels += std::string(kMaxLineLength - 3, ' ') + "Ann\r\n1 Main St\r\nRye NY 10580\r\n\r\n";
  labels += std::string(200, '\n');
  for (const Kernel kernel : kKernels) {
    if (!CpuRuns(kernel)) continue;
    SCOPED_TRACE(KernelName(kernel));
    EXPECT_EQ(KernelRecords(kernel, labels, States()), PlainRecords(labels, States()));
    if (kernel != Kernel::kGeneric) {
      EXPECT_GE(TakenByTheKernel(kernel, labels), labels.size() - 200);
    }
    const std::string too_long = labels + "Ann Lee\r\n" + Words(kMaxLineLength + 1) + "\r\n";
    std::string records(too_long.size() / 2 * kRecordSize, '\0');
    const PieceResult result = ConvertPieceOn(
        kernel, {reinterpret_cast<const std::uint8_t*>(too_long.data()), too_long.size()}, States(),
        {reinterpret_cast<std::uint8_t*>(records.data()), records.size()});
    EXPECT_TRUE(result.line_too_long);
    EXPECT_EQ(records.substr(0, result.records * kRecordSize), PlainRecords(labels, States()));
  }
}

TEST_P(ShortBlockKernelTest, LongLinesAreTakenByTheKernelAndGiveThePlainRecords) {
  const std::string labels = Join(LongLineBlocks(), "\r\n");
  const std::string tail(200, '\n');
  // Every place within a word, so that every line end, a CR LF among them,
  // falls across a word's boundary somewhere.
  for (std::size_t shift = 0; shift < 64; ++shift) {
    SCOPED_TRACE(testing::Message() << "shift " << shift);
    const std::string text = std::string(shift, ' ') + "\n" + labels + tail;
    EXPECT_EQ(KernelRecords(GetParam(), text, States()), PlainRecords(text, States()));
    EXPECT_GE(TakenByTheKernel(GetParam(), text), shift + 1 + labels.size());
  }
}

// A long line whose last blank lies more than 42 bytes before its end is
// handed to the generic converter: the name's last word or the state would
// stand in front of the bytes that the filler reads.
TEST_P(ShortBlockKernelTest, LongLinesWithALongLastWordGiveThePlainRecords) {
  const std::string fill = "Ann Lee\r\n1 Main St\r\nChicago IL 60601\r\n\r\n";
  for (const std::size_t last_word : {42, 43, 44, 63, 64, 100}) {
    for (const std::string& block :
         {Words(100) + " " + std::string(last_word, 'x') + "\r\n1 Main St\r\nRye NY 10580",
          "Ann Lee\r\n1 Main St\r\n" + Words(100) + " IL " + std::string(last_word - 3, '1')}) {
      SCOPED_TRACE(block);
      const std::string text = fill + block + "\r\n\r\n" + fill + std::string(200, '\n');
      EXPECT_EQ(KernelRecords(GetParam(), text, States()), PlainRecords(text, States()));
    }
  }
}

// A table of names that share a key, in lower case, as duplicates, at the
// width, with bytes beyond ASCII, and one beginning with a blank.
TEST_P(ShortBlockKernelTest, StatesAreFoundAsTheTableFindsThem) {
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

// The line roles of field_rules.h drive the plain path and every kernel
// alike: for each line count, the fields hold the lines that the table names
// and the marker of the count's error, whatever the table says.
TEST(EveryKernelTest, FieldsHoldTheLinesThatTheLineRolesName) {
  for (int n = 1; n <= kMaxLabelLines + 2; ++n) {
    SCOPED_TRACE(testing::Message() << n << " lines");
    std::string block;
    for (int line = 0; line + 1 < n; ++line) block += "Line" + std::to_string(line) + "\r\n";
    block += "Ames IA 50010\r\n\r\n";
    // Enough blocks, and blank lines behind them, that the vector kernels take them.
    std::string labels;
    for (int i = 0; i < 8; ++i) labels += block;
    labels += std::string(200, '\n');
    const LineRoles& roles = kLineRoles.of[std::min(n, kMaxLabelLines)];
    const auto line_of = [](int line) {
      return line == kNoLine ? std::string() : "Line" + std::to_string(line);
    };
    ContactRecord expected{};
    StoreText(expected, kLastName, line_of(roles.name));
    StoreText(expected, kFirstName, "");
    StoreText(expected, kCompany, line_of(roles.company));
    StoreText(expected, kNotes, line_of(roles.notes));
    // Beyond the tenth line, the city line is dropped and the tenth is taken for it.
    const bool city_kept = n <= kMaxLabelLines;
    const ErrorMarker marker = MarkerOf(RecordError(roles.error, false, !city_kept));
    StoreText(expected, kMailList, std::string_view(marker.text, marker.length));
    StoreText(expected, kPhone, "");
    StoreText(expected, kStreet, line_of(roles.street));
    StoreText(expected, kCity, city_kept ? "Ames " : line_of(kMaxLabelLines - 1));
    StoreText(expected, kState, city_kept ? "IA" : "");
    StoreText(expected, kZipCode, city_kept ? "50010" : "");
    StoreText(expected, kZip4, "");
    const std::string record(expected.begin(), expected.end());
    std::string all;
    for (int i = 0; i < 8; ++i) all += record;
    EXPECT_EQ(PlainRecords(labels, States()), all);
    for (const Kernel kernel : kKernels) {
      if (!CpuRuns(kernel)) continue;
      EXPECT_EQ(KernelRecords(kernel, labels, States()), all) << KernelName(kernel);
    }
  }
}

TEST(ChooseKernelTest, TakesAKernelThisCpuRunsByItsNameAndRefusesEveryOther) {
  Kernel fastest = Kernel::kGeneric;
  for (const Kernel kernel : kKernels) fastest = CpuRuns(kernel) ? kernel : fastest;
  const std::string unknown = "; the kernels are generic, avx2, avx512";
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    const KernelChoice choice = ChooseKernel(unset);
    EXPECT_EQ(choice.kernel, fastest);
    EXPECT_EQ(choice.refusal, "");
  }
  for (const Kernel kernel : kKernels) {
    SCOPED_TRACE(KernelName(kernel));
    const KernelChoice choice = ChooseKernel(KernelName(kernel));
    EXPECT_EQ(choice.kernel, CpuRuns(kernel) ? kernel : fastest);
    EXPECT_EQ(choice.refusal,
              CpuRuns(kernel) ? "" : std::string(KernelName(kernel)) + ": this CPU cannot run it");
  }
  for (const char* name : {"sse2", "AVX2", "avx2 ", "avx", "fastest"}) {
    SCOPED_TRACE(name);
    const KernelChoice choice = ChooseKernel(name);
    EXPECT_EQ(choice.kernel, fastest);
    EXPECT_EQ(choice.refusal, "no kernel is called \"" + std::string(name) + "\"" + unknown);
  }
}

}  // namespace
}  // namespace pvx
