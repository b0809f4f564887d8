#include "formats/xlsx/deflate_pieces.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/memory_file.h"
#include "formats/xlsx/deflate_streams_for_tests.h"

namespace pvx {
namespace {

// Text as a sheet's rows are, with a little that varies.
std::string SomeRows(int count) {
  std::string xml;
  for (int i = 1; i <= count; ++i) {
    xml += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) +
           "\" t=\"inlineStr\"><is><t>" + std::to_string(i * 7919 % 10007) + "</t></is></c></row>";
  }
  return xml;
}

struct Inflated {
  std::vector<PieceEnd> ends;  // of every piece found
  std::string xml;             // the pieces' joined
};

// The pieces `deflated` is found cut into, of at least `least_bytes`, each inflated on its own.
Inflated InflateEachPiece(const std::string& deflated, std::size_t least_bytes,
                          std::size_t room_bytes) {
  PosixFile file(memfd_create("pieces", MFD_CLOEXEC));
  EXPECT_EQ(write(file.fd(), deflated.data(), deflated.size()),
            static_cast<ssize_t>(deflated.size()));
  DeflatePieceFinder finder(SystemFiles(), file, 0, deflated.size(), least_bytes);
  inflate_state state;
  isal_inflate_init(&state);
  Inflated inflated;
  std::string piece;
  std::vector<char> room(room_bytes);
  for (DeflatePieceFinder::Found found = DeflatePieceFinder::Found::kPiece;
       found == DeflatePieceFinder::Found::kPiece;) {
    found = finder.Next(piece);
    EXPECT_NE(found, DeflatePieceFinder::Found::kFailed);
    std::size_t size = 0;
    inflated.ends.push_back(InflatePiece(piece, state, room, size));
    inflated.xml.append(room.data(), size);
  }
  return inflated;
}

TEST(DeflatePiecesTest, PiecesInflateOnTheirOwnOnlyWhereTheyStartWithAFreshWindow) {
  const std::string xml = SomeRows(20000);
  using enum PieceEnd;
  const struct {
    const char* name;
    DeflatePieces pieces;
    std::size_t least_bytes;
    std::vector<PieceEnd> ends;
    std::size_t room_bytes = std::size_t{1} << 24;
  } kCases[] = {
      {"own windows", DeflatePieces::kOwnWindows, 1, {kBoundary, kBoundary, kBoundary, kStreamEnd}},
      {"own windows, pieces joined",
       DeflatePieces::kOwnWindows,
       std::size_t{1} << 30,
       {kStreamEnd}},
      // The last piece, the empty last block, refers to nothing.
      {"a window shared",
       DeflatePieces::kSharedWindow,
       1,
       {kBoundary, kFailed, kFailed, kStreamEnd}},
      // The marker in the stored block's header cuts it short: that piece fails, and so does the
      // next, which starts inside the block; the pieces after them inflate.
      {"a stored block's header",
       DeflatePieces::kStoredBehindFlush,
       1,
       {kBoundary, kFailed, kFailed, kBoundary, kStreamEnd}},
      {"one stream", DeflatePieces::kOneStream, 1, {kStreamEnd}},
      {"pieces longer than the room",
       DeflatePieces::kOwnWindows,
       1,
       {kFailed, kFailed, kFailed, kStreamEnd},
       xml.size() / 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Inflated inflated = InflateEachPiece(DeflatedInPieces(xml, c.pieces, xml.size() / 3 + 1),
                                               c.least_bytes, c.room_bytes);
    EXPECT_EQ(inflated.ends, c.ends);
    if (std::ranges::count(c.ends, kFailed) == 0) {
      EXPECT_TRUE(inflated.xml == xml);
    }
  }
}

TEST(DeflatePiecesTest, RowTagsAreFoundByTheirWholeName) {
  const struct {
    std::string_view xml;
    std::size_t first_start;
    std::size_t after_last_end;
  } kCases[] = {
      {"<row r=\"1\"></row><row r=\"2\"/>", 0, 17},
      {"</c></row><x:row r=\"2\"><c/></x:row> ", 10, 35},
      {"<rowBreaks/><rows></rows>", std::string_view::npos, std::string_view::npos},
      {"<c><t>row</t></c><row>", 17, std::string_view::npos},
      {"", std::string_view::npos, std::string_view::npos},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(FirstRowStart(c.xml), c.first_start);
    EXPECT_EQ(AfterLastRowEnd(c.xml), c.after_last_end);
  }
}

}  // namespace
}  // namespace pvx
