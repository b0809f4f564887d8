// A deflated part read in pieces that inflate on their own. A deflate
// stream written in chunks, each from a fresh window and ended by a sync
// flush (an empty stored block, the bytes 00 00 FF FF on a byte boundary),
// can be inflated chunk by chunk on as many threads. The bytes 00 00 FF FF
// only mark where a piece may start: they may stand inside a block, and a
// piece may refer back into the one before it. So a piece is taken as one
// only when the piece before it, inflated from a start known to be one, ends
// right where it starts, on a block boundary, and its own inflate refers to
// nothing before its start (igzip fails such a reference with a fresh
// window): what is found otherwise is read by one inflate front to back.
#ifndef PVX_FORMATS_XLSX_DEFLATE_PIECES_H_
#define PVX_FORMATS_XLSX_DEFLATE_PIECES_H_

#include <isa-l/igzip_lib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/file_system.h"
#include "formats/xlsx/zip_parts.h"

namespace pvx {

// Cuts the deflated bytes of a part into pieces of at least kLeastBytes,
// each ending right behind a sync flush's marker, or at the part's end.
class DeflatePieceFinder {
 public:
  static constexpr std::size_t kLeastBytes = 24 * 1024;
  // Bytes without a marker after which no more pieces are looked for.
  static constexpr std::size_t kMostBytes = 1024 * 1024;

  // The `size` deflated bytes at `offset` of `file`, read through `files`
  // (both must outlive it), in pieces of at least `least_bytes`.
  DeflatePieceFinder(FileSystem& files, const PosixFile& file, std::uint64_t offset,
                     std::uint64_t size, std::size_t least_bytes = kLeastBytes)
      : files_(files), file_(file), offset_(offset), size_(size), least_bytes_(least_bytes) {}

  enum class Found { kPiece, kLast, kNone, kFailed };
  // The next piece's bytes in `piece`: kPiece for one ending behind a
  // marker, kLast for the rest up to the part's end, kNone when no marker
  // follows within kMostBytes, kFailed when the file could not be read.
  Found Next(std::string& piece);

 private:
  FileSystem& files_;
  const PosixFile& file_;
  std::uint64_t offset_;
  std::uint64_t size_;
  std::size_t least_bytes_;
  std::uint64_t read_ = 0;
  std::string pending_;       // read, not given yet
  std::size_t searched_ = 0;  // of pending_, for a marker
};

enum class PieceEnd { kBoundary, kStreamEnd, kFailed };

// Inflates `piece` with `state` from a fresh window into `room`, its size
// set to `size`: kBoundary when the bytes end on a block boundary,
// kStreamEnd when the stream's last block ends within them, kFailed when
// they are damaged, refer back before their start, end inside a block or
// inflate to more than the room.
PieceEnd InflatePiece(std::string_view piece, inflate_state& state, std::span<char> room,
                      std::size_t& size);

// Where the first start tag of a row ("<row", "<x:row") stands in `xml`, or npos.
std::size_t FirstRowStart(std::string_view xml);
// Where the last end tag of a row in `xml` ends ("</row>", "</x:row>"), or npos.
std::size_t AfterLastRowEnd(std::string_view xml);

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_DEFLATE_PIECES_H_
