// The vector kernels' share of a piece: the run of blocks at its front that
// they convert on their own, each kernel in a file compiled for its
// instruction set (short_blocks_avx2.cc, short_blocks_avx512.cc). Only plain
// types cross this line, so that neither side calls an inline function
// compiled for the other.
//
// A short block, as the kernels take it, is one whose lines (its blank line
// after it included) each end at a CR or LF, hold no NUL and are at most
// kMaxLineLength bytes long, and end 128 bytes or more before the end of the
// piece (a line of up to 63 bytes: begin); of its kept lines that normalising
// leaves longer than 64 bytes, each has no blank or a last word of at most 42
// bytes, its last blank more than kStateNameWidth bytes into its last 64. Its
// record is the one BuildRecord() gives for it, byte for byte.
#ifndef PVX_IMPORTER_KERNELS_SHORT_BLOCKS_H_
#define PVX_IMPORTER_KERNELS_SHORT_BLOCKS_H_

#include <cstddef>
#include <cstdint>

#include "importer/rules/state_table.h"

namespace pvx {

struct ShortBlocks {
  // The bytes taken: up to the first line of the first block that is not
  // short (or, between blocks, the first line that is not), where a kernel
  // stops; or right after the blank line of the record that filled `room`.
  // A kernel reads no byte of the piece beyond `size`.
  std::size_t consumed = 0;
  std::size_t records = 0;  // written to the front of `records`
};

// Converts the short blocks at the front of the `size` bytes from `piece`,
// which begin at a line start between blocks, into records at `records`,
// which has room for `room` of them (1 at least). Each runs only on a CPU
// that CpuRuns() (pieces/kernel_choice.h) finds able to.
ShortBlocks ConvertShortBlocksAvx2(const std::uint8_t* piece, std::size_t size,
                                   const StateIndex& states, std::uint8_t* records,
                                   std::size_t room);
ShortBlocks ConvertShortBlocksAvx512(const std::uint8_t* piece, std::size_t size,
                                     const StateIndex& states, std::uint8_t* records,
                                     std::size_t room);

}  // namespace pvx

#endif  // PVX_IMPORTER_KERNELS_SHORT_BLOCKS_H_
