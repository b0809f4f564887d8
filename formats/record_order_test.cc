#include "formats/record_order.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/buffered_io.h"
#include "common/memory_file.h"

namespace pvx {
namespace {

// A record that holds `last`, `first`, `zip_code` and `zip4`, and `tag` as its street.
std::string Record(std::string_view last, std::string_view first, std::string_view zip_code,
                   std::string_view zip4, std::string_view tag) {
  ContactRecord record{};
  for (const auto& [field, text] : {std::pair{kLastName, last},
                                    {kFirstName, first},
                                    {kZipCode, zip_code},
                                    {kZip4, zip4},
                                    {kStreet, tag}}) {
    StoreText(record, field, text);
  }
  return std::string(record.begin(), record.end());
}

// The tags of `records` in the order `sort` gives, read as SortRecords() and
// RecordsInOrder() give them, through reads of `chunk` bytes.
class RecordOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("record_order_test." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::vector<std::string> TagsInOrder(const std::string& records, RecordSort sort,
                                       std::size_t chunk = SIZE_MAX) {
    const std::string path = (folder_ / "contacts.pvx").string();
    std::ofstream(path, std::ios::binary) << records;
    MemoryInput in(records, chunk);
    std::vector<std::uint32_t> order;
    const auto count = static_cast<std::uint32_t>(records.size() / kRecordSize);
    const ConvertResult sorted = SortRecords(in, count, RecordsEnd::kAtCount, sort, order);
    EXPECT_EQ(sorted.status, ConvertStatus::kComplete);
    EXPECT_EQ(order.size(), count);
    int error = 0;
    PosixFile file = SystemFiles().Open(path, O_RDONLY, 0, error);
    EXPECT_EQ(error, 0);
    RecordsInOrder ordered(SystemFiles(), file, order);
    std::vector<std::string> tags;
    std::string bytes;
    std::vector<std::uint8_t> buffer(std::min<std::size_t>(chunk, 4096));
    for (ReadResult read; (read = ordered.Read(buffer)).count > 0;) {
      EXPECT_EQ(read.error, 0);
      bytes.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(read.count));
    }
    EXPECT_EQ(bytes.size(), records.size());
    for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
      std::string tag = bytes.substr(at + kStreet.offset, kStreet.width);
      tags.push_back(tag.erase(tag.find_last_not_of(' ') + 1));
    }
    return tags;
  }

  std::filesystem::path folder_;
};

TEST_F(RecordOrderTest, RecordsComeByZipCodeOrNameAndEqualKeysKeepTheirOrder) {
  const std::string records =
      Record("smith", "Ann", "62701", "", "a") + Record("Jones", "Bo", "02139", "4307", "b") +
      Record("Smith", "Al", "62701", "", "c") + Record("Adams", "Cy", "", "", "d") +
      Record("Smith", "al", "02139", "0001", "e") + Record("Jones", "Bo", "62701", "0000", "f");
  const struct {
    RecordSort sort;
    std::vector<std::string> tags;
  } kCases[] = {
      {RecordSort::kNone, {"a", "b", "c", "d", "e", "f"}},
      // Blank ZIP codes first; a blank ZIP+4 before digits.
      {RecordSort::kZip, {"d", "e", "b", "a", "c", "f"}},
      // Letters without regard to case; equal names in file order.
      {RecordSort::kName, {"d", "b", "f", "c", "e", "a"}},
  };
  for (const auto& c : kCases) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, kRecordSize, SIZE_MAX}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.sort)) + " in reads of " +
                   std::to_string(chunk));
      EXPECT_EQ(TagsInOrder(records, c.sort, chunk), c.tags);
    }
  }
}

TEST_F(RecordOrderTest, ManyRecordsOfEqualKeysKeepTheirOrder) {
  // Enough records that a sort of the keys alone would move equal ones.
  std::string records;
  std::vector<std::string> by_zip[3];
  for (int i = 0; i < 300; ++i) {
    const std::string tag = std::to_string(i);
    const std::string zip_code = std::to_string(10000 + (i * 7) % 3);
    records += Record("Same", "Name", zip_code, "", tag);
    by_zip[(i * 7) % 3].push_back(tag);
  }
  std::vector<std::string> want;
  for (const auto& tags : by_zip) want.insert(want.end(), tags.begin(), tags.end());
  EXPECT_EQ(TagsInOrder(records, RecordSort::kZip), want);
  std::vector<std::string> file_order;
  for (int i = 0; i < 300; ++i) file_order.push_back(std::to_string(i));
  EXPECT_EQ(TagsInOrder(records, RecordSort::kName), file_order);
}

TEST_F(RecordOrderTest, AFileThatEndsBeforeTheCountFailsTheSort) {
  const std::string records = Record("A", "", "1", "", "a") + Record("B", "", "2", "", "b");
  MemoryInput in(records);
  std::vector<std::uint32_t> order = {7};
  const ConvertResult sorted = SortRecords(in, 3, RecordsEnd::kAtCount, RecordSort::kZip, order);
  EXPECT_EQ(sorted.status, ConvertStatus::kReadFailed);
  EXPECT_TRUE(order.empty());
  // A stream sorts what it holds.
  MemoryInput stream(records);
  EXPECT_EQ(SortRecords(stream, 10, RecordsEnd::kAtEndOfStream, RecordSort::kName, order).records,
            2u);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{0, 1}));
}

TEST(RecordSortTest, SortsAreNamedInAnyCase) {
  EXPECT_EQ(RecordSortNamed("zip"), RecordSort::kZip);
  EXPECT_EQ(RecordSortNamed("NAME"), RecordSort::kName);
  EXPECT_EQ(RecordSortNamed("None"), RecordSort::kNone);
  EXPECT_EQ(RecordSortNamed("zipcode"), std::nullopt);
  EXPECT_EQ(RecordSortNamed(""), std::nullopt);
  EXPECT_EQ(RecordSortNames(), "none, zip, name");
}

}  // namespace
}  // namespace pvx
