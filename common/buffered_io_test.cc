#include "common/buffered_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/memory_file.h"

namespace pvx {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(BufferedWriterTest, WritesEverythingInOrderAcrossFlushes) {
  MemoryOutput out;
  BufferedWriter writer(out, 4);
  for (std::string_view piece : {"ab", "cde", "", "fghijk", "l"}) {
    ASSERT_EQ(writer.Append(Bytes(piece)), 0);
  }
  ASSERT_EQ(writer.Flush(), 0);
  EXPECT_EQ(out.bytes(), "abcdefghijkl");
}

TEST(BufferedWriterTest, FailedWriteIsKeptAndReportedByEveryLaterCall) {
  MemoryOutput out;
  out.FailOnCall(2, ENOSPC);
  BufferedWriter writer(out, 4);
  EXPECT_EQ(writer.Append(Bytes("ab")), 0);
  EXPECT_EQ(writer.Append(Bytes("cd")), 0);
  EXPECT_EQ(writer.Append(Bytes("ef")), 0);  // "abcd" goes out here
  EXPECT_EQ(writer.Flush(), ENOSPC);
  EXPECT_EQ(writer.Append(Bytes("g")), ENOSPC);
  EXPECT_EQ(writer.Flush(), ENOSPC);
  EXPECT_EQ(out.bytes(), "abcd");
}

// Records the size of every write.
class SizeLog : public OutputFile {
 public:
  int Write(std::span<const std::uint8_t> bytes) override {
    sizes.push_back(bytes.size());
    return 0;
  }
  std::vector<std::size_t> sizes;
};

TEST(BufferedWriterTest, EveryWriteButTheLastIsAWholeBuffer) {
  // Pieces that do not divide the capacity, and one larger than it, are split across blocks.
  SizeLog out;
  BufferedWriter writer(out, 8);
  for (std::string_view piece : {"abc", "defgh", "ijk", "lmnopqrstuvwxyz01", "23"}) {
    ASSERT_EQ(writer.Append(Bytes(piece)), 0);
  }
  ASSERT_EQ(writer.Flush(), 0);
  EXPECT_EQ(out.sizes, (std::vector<std::size_t>{8, 8, 8, 6}));
}

// Writers that start anywhere in a file: the first block fills up to the next
// multiple of the capacity, a Flush() between leaves the next one ending
// there, and every other write but the last is a whole block on the multiples.
TEST(BufferedWriterTest, BlocksStartAndEndOnMultiplesOfTheCapacityInTheFile) {
  const struct {
    std::uint64_t position;
    std::string_view pieces[4];  // "|" flushes
    std::vector<std::size_t> sizes;
  } kCases[] = {
      {0, {"abc", "defgh", "ijk", "lmnopqrstuvwxyz01"}, {8, 8, 8, 4}},
      {3, {"abc", "defgh", "ijk", "lmnopqrstuvwxyz01"}, {5, 8, 8, 7}},
      {7, {"abc", "defgh", "ijk", "lmnopqrstuvwxyz01"}, {1, 8, 8, 8, 3}},
      {16 + 6, {"abc", "|", "defghijk", "lmnop"}, {2, 1, 7, 6}},
      {4, {"ab", "|", "cd", "|"}, {2, 2}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "from " << c.position);
    MemoryOutput out;
    BufferedWriter writer(out, 8, c.position);
    std::string expected;
    for (const std::string_view piece : c.pieces) {
      if (piece == "|") {
        ASSERT_EQ(writer.Flush(), 0);
        continue;
      }
      expected += piece;
      ASSERT_EQ(writer.Append(Bytes(piece)), 0);
    }
    ASSERT_EQ(writer.Flush(), 0);
    EXPECT_EQ(out.bytes(), expected);
    EXPECT_EQ(out.write_sizes(), c.sizes);
  }
}

TEST(BufferedWriterTest, SpaceFilledInPlaceIsWrittenAfterWhatCameBefore) {
  MemoryOutput out;
  BufferedWriter writer(out, 8);
  ASSERT_EQ(writer.Append(Bytes("ab")), 0);
  std::span<std::uint8_t> room = writer.Space();
  ASSERT_EQ(room.size(), 6u);
  room[0] = 'c';
  room[1] = 'd';
  writer.Commit(2);
  ASSERT_EQ(writer.Append(Bytes("efghij")), 0);
  EXPECT_TRUE(writer.Space().size() == 6u);  // "abcdefgh" has gone out
  ASSERT_EQ(writer.Flush(), 0);
  EXPECT_EQ(out.bytes(), "abcdefghij");
}

TEST(BufferedWriterTest, NoSpaceIsGivenAfterAFailedWrite) {
  MemoryOutput out;
  out.FailOnCall(1, EIO);
  BufferedWriter writer(out, 4);
  EXPECT_EQ(writer.Append(Bytes("abcde")), EIO);
  EXPECT_TRUE(writer.Space().empty());
}

TEST(BufferedReaderTest, ReadExactGathersShortReads) {
  MemoryInput in("abcdefg", 1);
  BufferedReader reader(in, 3);
  std::uint8_t out[5];
  EXPECT_EQ(reader.ReadExact(out), 5u);
  EXPECT_EQ(std::string(out, out + 5), "abcde");
  EXPECT_EQ(reader.ReadExact(out), 2u);  // the end of the file comes first
  EXPECT_EQ(reader.error(), 0);
  EXPECT_TRUE(reader.Peek().empty());
}

TEST(BufferedReaderTest, ReadErrorEndsTheInput) {
  MemoryInput in("abcdef", 2);
  in.FailOnCall(2, EIO);
  BufferedReader reader(in, 8);
  std::uint8_t out[6];
  EXPECT_EQ(reader.ReadExact(out), 2u);
  EXPECT_EQ(reader.error(), EIO);
}

TEST(ReadAheadInputTest, BytesReadAheadComeFirstThenTheRestOfTheStream) {
  std::string stream;
  for (int i = 0; i < 10000; ++i) stream += static_cast<char>('a' + i % 26);
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{3000}, std::size_t{10000}}) {
    SCOPED_TRACE(chunk);
    MemoryInput in(stream, chunk);
    ReadAheadInput ahead(in);
    const ReadResult first = ahead.ReadAhead();
    EXPECT_EQ(first.error, 0);
    EXPECT_EQ(first.count, std::min(chunk, ReadAheadInput::kReadAheadSize));
    // Reads smaller than what was read ahead, and across its end.
    BufferedReader reader(ahead, 7);
    std::string got(stream.size() + 1, '\0');
    const std::size_t filled =
        reader.ReadExact({reinterpret_cast<std::uint8_t*>(got.data()), got.size()});
    got.resize(filled);
    EXPECT_EQ(got, stream);
  }
}

TEST(ReadAheadInputTest, ShortReadsAreJoinedUntilTheBytesAskedForHaveCome) {
  MemoryInput in("\xEF\xBB\xBFJohn", 1);
  ReadAheadInput ahead(in);
  EXPECT_EQ(ahead.ReadAhead(4).count, 4u);
  const std::span<const std::uint8_t> first = ahead.ahead();
  EXPECT_EQ(std::string(first.begin(), first.end()), "\xEF\xBB\xBFJ");
  // Skipped bytes are never given; the rest of the stream follows the others.
  ahead.Skip(3);
  BufferedReader reader(ahead, 2);
  std::string got(5, '\0');
  got.resize(reader.ReadExact({reinterpret_cast<std::uint8_t*>(got.data()), got.size()}));
  EXPECT_EQ(got, "John");

  MemoryInput shorter("ab", 1);
  EXPECT_EQ(ReadAheadInput(shorter).ReadAhead(4).count, 2u);  // the stream ends first
}

TEST(ReadAheadInputTest, EmptyStreamAndFailedFirstReadAreTold) {
  MemoryInput empty("");
  EXPECT_EQ(ReadAheadInput(empty).ReadAhead().count, 0u);
  MemoryInput failing("abc");
  failing.FailOnCall(1, EIO);
  ReadAheadInput ahead(failing);
  EXPECT_EQ(ahead.ReadAhead().error, EIO);
  std::uint8_t byte[4];
  EXPECT_EQ(ahead.Read(byte).count, 3u);  // nothing held from the failed read
}

}  // namespace
}  // namespace pvx
