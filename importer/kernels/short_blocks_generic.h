// What the vector kernels share, in stages: the line walker
// (short_block_walker.h) finds the lines of a piece from bit masks, keeps them
// trimmed and normalised and groups them into blocks; the record filler
// (short_block_filler.h) fills each block's record by the field rules. Both
// are written once, here, and compiled by short_blocks_avx2.cc and
// short_blocks_avx512.cc for their own instruction sets, which hand in their
// primitives as `Isa`:
//
//   Isa::kSpillsPastRecord   whether Put() may write a byte past the record
//   Isa::kCompressAlways     whether every kept line goes through Compress(),
//                            or only one that normalising changes
//   Isa::FindLineEnds(p)     the LineEnds of the 64 bytes from p, the line
//                            ends not yet cleared of the LFs after a CR; the
//                            byte after them is read too
//   Isa::FindBlanksAndCommas(line)
//                            the LineMasks of the 64 bytes from `line`, which
//                            may be any place in a line or a kept line
//   Isa::Compress(out, line, keep, blanks)
//                            the bytes of `line` that `keep` marks, in order,
//                            stored at `out` (room for 128 bytes), as a
//                            KeptLine of a short line whose blanks are those
//                            of `blanks` that are kept
//   Isa::PutTemplate(record) a record of blanks with the lead word 0
//   Isa::Put<kWidth>(field, text, count)
//                            the first `count` (<= kWidth) bytes of `text`
//                            into the field, whose other bytes the template
//                            left blank; may write blanks up to 64 bytes on
//   Isa::Digits(text)        the digits among the 64 bytes from `text`, as a mask
//   Isa::BlanksBefore(blanks, count, before)
//                            the places of the three blanks in front of the
//                            last one of `blanks` (`count` of them), the
//                            nearest first; what `count` leaves out is any
//   Isa::UpperName(text, length, words)
//                            the `length` (<= 20) bytes of `text` in upper
//                            case, zero-filled to 24 bytes, as three words
//
// Text that the primitives are given is readable for 64 bytes after the
// place they read from. Everything here has internal linkage and calls no
// inline function of another file: the one copy of such a function that the
// linker keeps might be the one compiled here, for a CPU that the program's
// machine may lack. (The test kernel_objects_share_no_code checks the object files.)
#ifndef PVX_IMPORTER_KERNELS_SHORT_BLOCKS_GENERIC_H_
#define PVX_IMPORTER_KERNELS_SHORT_BLOCKS_GENERIC_H_

#include <cstddef>
#include <cstdint>

#include "importer/kernels/kept_lines.h"
#include "importer/kernels/short_block_walker.h"
#include "importer/kernels/short_blocks.h"
#include "importer/rules/state_table.h"

namespace pvx {
namespace {

template <class Isa>
ShortBlocks ConvertShortBlocks(const std::uint8_t* piece, std::size_t size,
                               const StateIndex& states, std::uint8_t* records, std::size_t room) {
  LineWalker<Isa> walker(piece, size, states);
  return walker.Run(records, room);
}

}  // namespace
}  // namespace pvx

#endif  // PVX_IMPORTER_KERNELS_SHORT_BLOCKS_GENERIC_H_
