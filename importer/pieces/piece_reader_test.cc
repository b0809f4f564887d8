#include "importer/pieces/piece_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/memory_file.h"

namespace pvx {
namespace {

// A stream that hands over one chunk per read, as a pipe or a terminal does
// when its writer pauses, and then fails with `last_error` (0: it ends).
class ChunkedStream : public InputFile {
 public:
  ChunkedStream(std::vector<std::string> chunks, int last_error)
      : chunks_(std::move(chunks)), last_error_(last_error) {}
  ReadResult Read(std::span<std::uint8_t> buffer) override {
    if (next_ == chunks_.size()) return {0, last_error_};
    const std::string& chunk = chunks_[next_++];
    std::memcpy(buffer.data(), chunk.data(), chunk.size());
    return {chunk.size(), 0};
  }

 private:
  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
  int last_error_;
};

std::string Text(const Piece& piece) {
  const std::span<const std::uint8_t> labels = piece.labels();
  return {labels.begin(), labels.end()};
}

// The pieces read from `stream` as `options` ask, each as its text and its end.
std::vector<std::pair<std::string, PieceEnd>> Pieces(InputFile& stream, PieceOptions options) {
  PieceReader reader(stream, options);
  Piece piece;
  PrepareRoom(piece, options);
  std::vector<std::pair<std::string, PieceEnd>> pieces;
  while (reader.Next(piece)) pieces.emplace_back(Text(piece), piece.end);
  return pieces;
}

const std::string kAnn = "Ann Lee\n1 Oak Rd\nAmes IA 50010\n\n";
const std::string kBo = "Bo Kim\n2 Elm St\nEnid OK 73701\n\n";
const std::string kCyBegun = "Cy Dee\n3 Ash Ave\n";

TEST(PieceReaderTest, StreamThatPausesHasItsEndedLabelsCutAtEachPause) {
  PieceOptions options;
  options.cut_at_pauses = true;
  ChunkedStream stream({kAnn, kBo + kCyBegun, "Ames IA 50010\n\n"}, 0);
  const std::vector<std::pair<std::string, PieceEnd>> expected = {
      {kAnn, PieceEnd::kCut},
      {kBo, PieceEnd::kCut},
      {kCyBegun + "Ames IA 50010\n\n", PieceEnd::kCut}};
  EXPECT_EQ(Pieces(stream, options), expected);
}

TEST(PieceReaderTest, FileIsCutOnlyOnceAPieceIsFull) {
  ChunkedStream stream({kAnn, kBo}, 0);
  const std::vector<std::pair<std::string, PieceEnd>> expected = {{kAnn + kBo, PieceEnd::kEnd}};
  EXPECT_EQ(Pieces(stream, PieceOptions()), expected);
}

// A file's pieces fit the buffer PrepareRoom gave them, whatever the length of
// the last read: at the end of a file a short read is followed by one that
// finds nothing, and the room for that one must not double the buffer.
TEST(PieceReaderTest, FileKeepsItsBufferWhenItsLastReadFallsShortOfAPiece) {
  PieceOptions options;
  options.piece_size = 1024;
  std::string labels;
  while (labels.size() < 1900) labels += kAnn;
  for (const std::size_t chunk : {SIZE_MAX, std::size_t{100}}) {
    SCOPED_TRACE(chunk);
    MemoryInput file(labels, chunk);
    PieceReader reader(file, options);
    Piece piece;
    PrepareRoom(piece, options);
    const std::size_t capacity = piece.capacity;
    std::string read_back;
    while (reader.Next(piece)) {
      read_back += Text(piece);
      EXPECT_EQ(piece.capacity, capacity);
    }
    EXPECT_EQ(read_back, labels);
  }
}

// The labels ended by a blank line before the stop are kept; the one begun is dropped.
TEST(PieceReaderTest, StoppedReadingKeepsTheEndedLabelsAndDropsTheOneBegun) {
  for (const bool cut_at_pauses : {false, true}) {
    SCOPED_TRACE(cut_at_pauses);
    PieceOptions options;
    options.cut_at_pauses = cut_at_pauses;
    ChunkedStream stream({kAnn + kBo + kCyBegun}, kReadingStopped);
    const std::vector<std::pair<std::string, PieceEnd>> ended =
        cut_at_pauses ? std::vector<std::pair<std::string, PieceEnd>>{{kAnn + kBo, PieceEnd::kCut}}
                      : std::vector<std::pair<std::string, PieceEnd>>{{kAnn + kBo, PieceEnd::kEnd}};
    EXPECT_EQ(Pieces(stream, options), ended);
  }
  ChunkedStream begun_only({kCyBegun}, kReadingStopped);
  EXPECT_TRUE(Pieces(begun_only, PieceOptions()).empty());
}

}  // namespace
}  // namespace pvx
