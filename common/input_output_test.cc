/*
 * Checks how ReadFull gathers short reads, stops at the end of the file and reports errors, first
 * on bytes in memory and then on a real file read through FileReadsAt.
 */
#include "common/input_output.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/file_system.h"
#include "common/memory_file.h"

namespace pvx {
namespace {

std::string Text(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

TEST(ReadFullTest, ShortReadsAreGatheredUntilTheBufferIsFullOrTheFileEnds) {
  const struct {
    std::size_t chunk;
    std::size_t wanted;
    std::string got;
  } kCases[] = {
      {SIZE_MAX, 4, "abcd"},
      {1, 4, "abcd"},
      {3, 6, "abcdef"},
      {1, 10, "abcdefg"},  // the file ends first
      {2, 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "reads of " << c.chunk << ", " << c.wanted << " wanted");
    // The chunk caps each read: 6 wanted in chunks of 3 takes two reads, while 10 wanted in chunks
    // of 1 takes seven and an eighth that finds the end.
    MemoryInput in("abcdefg", c.chunk);
    std::string buffer(c.wanted, '-');
    const ReadResult read =
        ReadFull(in, {reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()});
    EXPECT_EQ(read.error, 0);
    EXPECT_EQ(buffer.substr(0, read.count), c.got);
  }
}

TEST(ReadFullTest, FailedReadIsToldWithTheBytesBeforeIt) {
  MemoryInput in("abcdefg", 2);
  // Reads of 2 bring "ab" and "cd", so the third call fails with 4 of the 6 bytes filled.
  in.FailOnCall(3, EIO);
  std::array<std::uint8_t, 6> buffer{};
  const ReadResult read = ReadFull(in, buffer);
  EXPECT_EQ(read.error, EIO);
  EXPECT_EQ(Text(std::span(buffer).first(read.count)), "abcd");
}

TEST(FileReadsAtTest, ReadsFromItsOffsetAndLeavesTheFilePositionAlone) {
  PosixFile file(memfd_create("reads_at", MFD_CLOEXEC));
  ASSERT_EQ(write(file.fd(), "abcdefg", 7), 7);
  // Position 1 differs from the read offset 2 and from the end at 7, so a read that used or moved
  // it would show.
  ASSERT_EQ(lseek(file.fd(), 1, SEEK_SET), 1);
  FileReadsAt reads(SystemFiles(), file, 2);
  std::array<std::uint8_t, 8> buffer{};
  const ReadResult read = ReadFull(reads, buffer);
  EXPECT_EQ(read.error, 0);
  EXPECT_EQ(Text(std::span(buffer).first(read.count)), "cdefg");
  EXPECT_EQ(lseek(file.fd(), 0, SEEK_CUR), 1);
}

}  // namespace
}  // namespace pvx
