#include "importer/rules/label_importer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "common/memory_file.h"
#include "importer/pieces/piece_import.h"
#include "importer/rules/label_text.h"

namespace pvx {
namespace {

StateTable TestStates() {
  std::string bytes;
  for (const auto& [abbrev, name] : {std::pair{"IL", "Illinois"}, {"NY", "New York"}}) {
    std::string entry = std::string(abbrev) + name;
    entry.resize(kStateEntrySize, ' ');
    bytes += entry;
  }
  StateTable states;
  states.Load({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return states;
}

std::string Text(const ContactRecord& record, Field field) {
  const auto bytes = FieldBytes(record, field);
  std::string text(bytes.begin(), bytes.end());
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

struct Imported {
  ImportResult result;
  std::vector<ContactRecord> records;
  std::string transcript;  // what the progress row printed
};

// `pieces` null imports the plain way, line by line.
Imported Import(std::string_view labels, std::size_t chunk, std::int64_t whole_records = 0,
                std::size_t writer_capacity = 65536, const PieceOptions* pieces = nullptr) {
  MemoryInput in(labels, chunk);
  MemoryOutput out;
  MemoryOutput screen;
  Console console(screen, /*is_terminal=*/false);
  ProgressRow progress(console, 14, 14, " ", " ");
  Imported imported;
  {
    BufferedWriter writer(out, writer_capacity);
    imported.result = pieces ? ImportLabelsInPieces(in, TestStates(), whole_records, out, writer,
                                                    progress, *pieces)
                             : ImportLabels(in, TestStates(), whole_records, writer, progress);
    writer.Flush();
  }
  progress.Finish();
  console.Flush();
  imported.transcript = screen.bytes();
  const std::string& bytes = out.bytes();
  EXPECT_EQ(bytes.size() % kRecordSize, 0u);
  for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    ContactRecord record;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kRecordSize, record.begin());
    imported.records.push_back(record);
  }
  return imported;
}

// LAST_NAME|CITY|STATE|MAIL_LIST of each record, trailing blanks dropped; checks the
// bytes that every record carries alike.
std::vector<std::string> Summary(const std::vector<ContactRecord>& records) {
  std::vector<std::string> summary;
  for (const ContactRecord& record : records) {
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(record[1], 0);
    EXPECT_EQ(Text(record, kPhone), "");
    summary.push_back(Text(record, kLastName) + "|" + Text(record, kCity) + "|" +
                      Text(record, kState) + "|" + Text(record, kMailList));
  }
  return summary;
}

struct BlockCase {
  const char* name;
  std::string labels;
  std::vector<std::string> records;
};
// Tests are listed by the case's name.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

const std::string kLabel = "John Smith\r\n12 Elm St\r\nSpringfield IL 62704\r\n";

const BlockCase kBlockCases[] = {
    {"BlockFollowedByABlankLineGivesARecord", kLabel + "\r\n", {"Smith|Springfield|IL|"}},
    // The end of the input completes the last block as a blank line does.
    {"LastBlockAfterALineEndIsWritten",
     kLabel + "\r\n" + kLabel,
     {"Smith|Springfield|IL|", "Smith|Springfield|IL|"}},
    {"LastBlockBeforeCtrlZIsWritten", kLabel + "\x1a\r\n\r\n", {"Smith|Springfield|IL|"}},
    {"LastLineWithoutLineEndIsWritten",
     "Ann Lee\r\n1 Oak Rd\r\nJoliet IL 60431",
     {"Lee|Joliet|IL|"}},
    {"LastLineRightBeforeCtrlZIsWritten",
     "Ann Lee\r\n1 Oak Rd\r\nJoliet IL 60431\x1a\r\nBo Kim\r\n\r\n",
     {"Lee|Joliet|IL|"}},
    {"BlankLinesOnlyGiveNoRecord", "\r\n   \r\n\r\n", {}},
    {"BlankLinesBeforeAndBetweenBlocksChangeNothing",
     "\r\n   \r\n\r\n" + kLabel + "\r\n\r\n  \r\n" + kLabel + "\r\n\r\n",
     {"Smith|Springfield|IL|", "Smith|Springfield|IL|"}},
    {"LfLineEnds", "John Smith\n12 Elm St\nSpringfield IL 62704\n\n", {"Smith|Springfield|IL|"}},
    {"LoneCrLineEnds",
     "John Smith\r12 Elm St\rSpringfield IL 62704\r\r",
     {"Smith|Springfield|IL|"}},
    {"CtrlZInTheMiddleEndsTheInput",
     kLabel + "\r\n\x1a" + kLabel + "\r\n",
     {"Smith|Springfield|IL|"}},
    {"NulIsDropped",
     std::string("John Sm\0ith\r\n12 Elm St\r\nSpringfield IL 62704\r\n\r\n", 48),
     {"Smith|Springfield|IL|"}},
    {"LineOfSpacesEndsABlock", kLabel + "     \r\n", {"Smith|Springfield|IL|"}},
    // The tab line is the block's fourth line, its city line, which gives no city and state.
    {"LineWithATabDoesNotEndABlock", kLabel + " \t \r\n\r\n", {"Smith|\t||*5"}},
    {"OneLineIsCodeTwo", "Springfield IL 62704\r\n\r\n", {"|Springfield|IL|*2"}},
    {"TwoLinesIsCodeTwo",
     "John Smith\r\nSpringfield IL 62704\r\n\r\n",
     {"Smith|Springfield|IL|*2"}},
    {"FourLinesIsNoError",
     "John Smith\r\nAcme Tool Co\r\nPO Box 9\r\nAlbany New York 12207\r\n\r\n",
     {"Smith|Albany|NY|"}},
    {"FiveLinesIsCodeOne",
     "John Smith\r\nSales\r\nAcme Tool Co\r\nPO Box 9\r\nSpringfield IL 62704\r\n\r\n",
     {"Smith|Springfield|IL|*1"}},
    {"TextCutToItsFieldIsCodeThree",
     "John Smith\r\n1234 Extraordinarily Long Boulevard NW\r\nSpringfield IL 62704\r\n\r\n",
     {"Smith|Springfield|IL|*3"}},
    {"CityLineWithoutStateIsCodeFive",
     "John Smith\r\n12 Elm St\r\nSpringfield\r\n\r\n",
     {"Smith|Springfield||*5"}},
    // The name is cut after the city line failed: the last code set stands.
    {"CutNameAfterFailedCityLineIsCodeThree",
     "Alexandra Catherine Elizabeth Smithsonian-Worthington\r\n12 Elm St\r\nSpringfield\r\n\r\n",
     {"Smithsonian-Worthing|Springfield||*3"}},
    // The line count outweighs the codes of the extractors.
    {"FailedCityLineInFiveLinesIsCodeOne",
     "John Smith\r\nSales\r\nAcme Tool Co\r\nPO Box 9\r\nSpringfield\r\n\r\n",
     {"Smith|Springfield||*1"}},
    {"FailedCityLineInTwoLinesIsCodeTwo",
     "John Smith\r\nSpringfield\r\n\r\n",
     {"Smith|Springfield||*2"}},
};

class BlockLoopCases : public testing::TestWithParam<BlockCase> {};

TEST_P(BlockLoopCases, RecordsAsExpectedLineByLineAndInPieces) {
  const BlockCase& c = GetParam();
  // Pieces of a few bytes: the last one ends the input, on the calling thread and on workers.
  const PieceOptions kPieces[] = {{0, 5, 16 * 1024, 1}, {2, 3, 16 * 1024, 2}};
  const struct {
    std::size_t chunk;
    const PieceOptions* pieces;
  } kWays[] = {{SIZE_MAX, nullptr}, {1, nullptr}, {SIZE_MAX, &kPieces[0]}, {1, &kPieces[1]}};
  for (const auto& way : kWays) {
    SCOPED_TRACE(testing::Message() << "chunk " << way.chunk << (way.pieces ? ", in pieces" : ""));
    const Imported imported = Import(c.labels, way.chunk, 0, 65536, way.pieces);
    EXPECT_EQ(imported.result.status, ImportStatus::kDone);
    EXPECT_EQ(imported.result.record_number, static_cast<std::int64_t>(c.records.size()));
    EXPECT_EQ(Summary(imported.records), c.records);
  }
}

INSTANTIATE_TEST_SUITE_P(All, BlockLoopCases, testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlockLoopTest, EleventhAndLaterLinesOfABlockAreDropped) {
  std::string labels = "Line1 Name\r\n";
  for (int k = 2; k <= 9; ++k) labels += "Line" + std::to_string(k) + "\r\n";
  labels += "Springfield IL 62704\r\nEleventh Line\r\nTwelfth Line\r\n\r\n";
  const Imported imported = Import(labels, SIZE_MAX);
  ASSERT_EQ(imported.records.size(), 1u);
  const ContactRecord& record = imported.records[0];
  // Ten lines kept: the tenth is the city line, the ninth the street.
  EXPECT_EQ(Text(record, kCity), "Springfield");
  EXPECT_EQ(Text(record, kStreet), "Line9");
  EXPECT_EQ(Text(record, kCompany), "Line8");
  EXPECT_EQ(Text(record, kNotes), "Line7");
  EXPECT_EQ(Text(record, kMailList), "*1");
}

TEST(BlockLoopTest, LinesAreNormalisedWhenStored) {
  const Imported imported =
      Import("Jane  Q.   Public\r\n12 Elm St\r\nSpringfield,  IL   62704-1234\r\n\r\n", SIZE_MAX);
  ASSERT_EQ(imported.records.size(), 1u);
  const ContactRecord& record = imported.records[0];
  EXPECT_EQ(Text(record, kFirstName), "Jane Q.");
  EXPECT_EQ(Text(record, kLastName), "Public");
  EXPECT_EQ(Text(record, kZipCode), "62704");
  EXPECT_EQ(Text(record, kZip4), "1234");
}

TEST(BlockLoopTest, RecordDoesNotDependOnTheBlockBeforeIt) {
  const std::string big =
      "Mary Ann Jones\r\nPurchasing Dept\r\nAcme Tool Co\r\nPO Box 9\r\nAlbany New York "
      "12207-0001\r\n\r\n";
  const std::string small = "Cher\r\nSpringfield\r\n\r\n";
  const Imported alone = Import(small, SIZE_MAX);
  const Imported after = Import(big + small, SIZE_MAX);
  ASSERT_EQ(alone.records.size(), 1u);
  ASSERT_EQ(after.records.size(), 2u);
  EXPECT_EQ(after.records[1], alone.records[0]);
}

TEST(BlockLoopTest, RecordsAreNumberedOnFromTheWholeRecordsAndTheLastIsShown) {
  const Imported imported = Import(kLabel + "\r\n" + kLabel + "\r\n", SIZE_MAX, 5);
  EXPECT_EQ(imported.result.record_number, 7);
  EXPECT_EQ(imported.records.size(), 2u);
  EXPECT_EQ(imported.transcript, " 7 ");
}

TEST(BlockLoopTest, NoRecordShowsNoNumber) {
  const Imported imported = Import("\r\n  \r\n", SIZE_MAX, 5);
  EXPECT_EQ(imported.result.record_number, 5);
  EXPECT_EQ(imported.transcript, "");
}

TEST(BlockLoopTest, WriteFailureStopsTheImportWithItsErrno) {
  const std::string labels = kLabel + "\r\n" + kLabel + "\r\n" + kLabel + "\r\n";
  MemoryInput in(labels);
  MemoryOutput out;
  out.FailOnCall(1, ENOSPC);
  MemoryOutput screen;
  Console console(screen, false);
  ProgressRow progress(console, 14, 14, " ", " ");
  // The buffer holds one record, so the second record's append passes the first on.
  BufferedWriter writer(out, kRecordSize);
  const ImportResult result = ImportLabels(in, TestStates(), 0, writer, progress);
  EXPECT_EQ(result.status, ImportStatus::kWriteFailed);
  EXPECT_EQ(result.error, ENOSPC);
  EXPECT_EQ(result.record_number, 1);
  EXPECT_EQ(out.calls(), 1);
}

TEST(BlockLoopTest, ReadFailureStopsTheImportAndKeepsTheRecordsBeforeIt) {
  const std::string labels = kLabel + "\r\n" + kLabel + "\r\n";
  MemoryInput in(labels, kLabel.size() + 2);
  in.FailOnCall(2, EIO);
  MemoryOutput out;
  MemoryOutput screen;
  Console console(screen, false);
  ProgressRow progress(console, 14, 14, " ", " ");
  BufferedWriter writer(out, 65536);
  const ImportResult result = ImportLabels(in, TestStates(), 0, writer, progress);
  EXPECT_EQ(result.status, ImportStatus::kReadFailed);
  EXPECT_EQ(result.error, EIO);
  EXPECT_EQ(result.record_number, 1);
  EXPECT_EQ(writer.Flush(), 0);
  EXPECT_EQ(out.bytes().size(), kRecordSize);
}

TEST(BlockLoopTest, TooLongLineStopsTheImportAndKeepsTheRecordsBeforeIt) {
  const Imported imported =
      Import(kLabel + "\r\n" + std::string(kMaxLineLength + 1, 'x') + "\r\n\r\n", 4096);
  EXPECT_EQ(imported.result.status, ImportStatus::kLineTooLong);
  EXPECT_EQ(imported.records.size(), 1u);
}

}  // namespace
}  // namespace pvx
