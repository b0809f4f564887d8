// The table does not depend on how the contact records arrive: records
// converted in place, from the read buffer straight into the write buffer,
// give the same bytes as records gathered one byte per read, and as records
// split across reads and across the write buffer's blocks at odd places.
// However they arrive, the table goes out in whole blocks of the buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/label_generator.h"
#include "common/console.h"
#include "common/memory_file.h"
#include "formats/dbf/dbf_writer.h"

namespace pvx {
namespace {

constexpr std::uint32_t kRecords = 20000;  // about 4 MB: many buffers of either size
constexpr DbfDate kDate{2024, 6, 1};

// Records of arbitrary bytes, the same on every run, so that a byte put in
// the wrong place or left over from an earlier record shows.
std::string ContactRecords(std::uint32_t count) {
  Random random(7);
  std::string records(std::size_t{count} * kRecordSize, '\0');
  for (char& byte : records) byte = static_cast<char>(random.Below(256));
  return records;
}

// The table converted from `records`, read `chunk` bytes at a time; the sizes of its writes go
// to `write_sizes`.
std::string Convert(const std::string& records, std::size_t chunk,
                    std::vector<std::size_t>& write_sizes) {
  MemoryInput in(records, chunk);
  MemoryOutput out;
  MemoryOutput screen;
  Console console(screen, /*is_terminal=*/false);
  ProgressRow progress(console, 25, 26, "", "");
  const ConvertResult result = ConvertTable(in, out, kRecords, kDate, progress);
  EXPECT_EQ(result.status, ConvertStatus::kComplete);
  write_sizes = out.write_sizes();
  return out.bytes();
}

// The table as the layout describes it, one field at a time.
std::string ExpectedTable(const std::string& records) {
  const DbfHeader header = StampHeader(kDate, kRecords);
  std::string table(header.begin(), header.end());
  for (std::size_t at = 0; at < records.size(); at += kRecordSize) {
    const auto field = [&](Field f) { return records.substr(at + f.offset, f.width); };
    const std::string phone = field(kPhone);
    table += ' ' + field(kLastName) + field(kFirstName) + field(kCompany) + phone.substr(0, 3) +
             '-' + phone.substr(3, 3) + '-' + phone.substr(6) + field(kStreet) + field(kCity) +
             field(kState) + field(kZipCode) + field(kZip4) + field(kMailList) + field(kNotes);
  }
  return table;
}

TEST(ExporterFastPathTest, TableIsTheSameAndWrittenInWholeBlocksWhateverTheReadSize) {
  const std::string records = ContactRecords(kRecords);
  const std::string expected = ExpectedTable(records);
  ASSERT_EQ(expected.size(), kDbfHeaderSize + std::size_t{kRecords} * kDbfRecordSize);
  for (const std::size_t chunk :
       {SIZE_MAX, kConvertBufferSize - 1, std::size_t{4093}, std::size_t{7}, std::size_t{1}}) {
    SCOPED_TRACE(testing::Message() << "reads of " << chunk);
    std::vector<std::size_t> write_sizes;
    // A byte-for-byte comparison whose failure does not print megabytes.
    EXPECT_TRUE(Convert(records, chunk, write_sizes) == expected);
    // Every write but the last is a whole block, so each starts and ends at a
    // multiple of the block in the table; the last holds the rest.
    ASSERT_FALSE(write_sizes.empty());
    const std::vector<std::size_t> blocks(write_sizes.size() - 1, kConvertBufferSize);
    EXPECT_EQ(std::vector<std::size_t>(write_sizes.begin(), write_sizes.end() - 1), blocks);
    EXPECT_EQ(write_sizes.back(), (expected.size() - 1) % kConvertBufferSize + 1);
  }
}

}  // namespace
}  // namespace pvx
