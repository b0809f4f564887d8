// Cutting a label text into pieces that convert on their own.
//
// After a blank line the importer is in the state it has at the start of a
// file, and no block spans a blank line. So a piece that begins right after
// the line end of a blank line (or at the start of the file) and ends right
// after one gives, converted on its own, exactly the records that the whole
// file gives for those bytes.
#ifndef PVX_IMPORTER_PIECES_PIECE_CUTS_H_
#define PVX_IMPORTER_PIECES_PIECE_CUTS_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace pvx {

// The place right after the line end of the last blank line of `bytes`
// (a line of blanks and NULs only), which begin at a line start; 0 when there
// is none. A line end counts only when `bytes` alone tell where it ends: a CR
// in the last byte may be the first half of a CR LF, so it ends no line here.
std::size_t FindLastCut(std::span<const std::uint8_t> bytes);

}  // namespace pvx

#endif  // PVX_IMPORTER_PIECES_PIECE_CUTS_H_
