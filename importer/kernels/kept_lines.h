// What a vector kernel's line walker (short_block_walker.h) hands its record
// filler (short_block_filler.h): the kept lines of a block, as bytes and bit
// masks. Bit i of each mask stands for byte i of 64. Internal linkage only,
// as everything that the kernels include (short_blocks_generic.h).
#ifndef PVX_IMPORTER_KERNELS_KEPT_LINES_H_
#define PVX_IMPORTER_KERNELS_KEPT_LINES_H_

#include <cstddef>
#include <cstdint>

#include "importer/rules/field_rules.h"

namespace pvx {
namespace {

struct LineEnds {
  std::uint64_t ends;   // where a line ends: a NUL, a Ctrl-Z, a CR, an LF not after a CR
  std::uint64_t cr_lf;  // the CRs that an LF follows
};
struct LineMasks {
  std::uint64_t blanks;
  std::uint64_t commas;
};

// A line kept in the open block: its bytes trimmed and normalised, `length`
// of them, and the blanks of its last bytes. A line of at most 63 bytes is
// whole at `bytes`, and `blanks` marks all of its blanks. Of a longer one the
// filler reads the front at `bytes` (64 bytes) and the last 64 bytes at
// `tail`, which are bytes tail_from to length - 1 of the line, and `blanks`
// marks theirs; a long line without a blank is at `bytes` only, with
// `tail` == `bytes`, tail_from 0 and no blank marked.
struct KeptLine {
  const std::uint8_t* bytes;
  std::size_t length;
  std::uint64_t blanks;
  const std::uint8_t* tail;
  std::size_t tail_from;
};

// The room for a kept line's text: a line that normalising leaves longer
// than the room less kKeptLineReserve keeps its first kKeptFront bytes and
// its last kKeptBack ones (short_block_walker.h). A line of up to 256 bytes
// is kept whole.
constexpr std::size_t kKeptLineRoom = 384;
constexpr std::size_t kKeptFront = 64;
constexpr std::size_t kKeptBack = 96;
// Behind the bytes written: room for a word's 64 and the primitives' reads beyond them.
constexpr std::size_t kKeptLineReserve = 128;
// The back is moved in front of where it was read from, behind the front,
// and leaves room for the next word.
static_assert(kKeptLineRoom - kKeptLineReserve >= kKeptFront + 2 * kKeptBack);
// It holds the last 64 bytes of the line's text and the one blank behind it
// that a word may keep.
static_assert(kKeptBack >= 64 + 1);

// The lines of a complete block, and at kNoLine the empty line of the
// fields that no line fills; and where its record goes.
struct KeptBlock {
  KeptLine lines[kMaxLabelLines + 1];
  // The lines that normalising changed or that are 64 bytes long or longer.
  alignas(64) std::uint8_t text[kMaxLabelLines][kKeptLineRoom];
  int count;
  std::uint8_t* record;
  bool spill_room;  // whether the room goes on behind the record
};
static_assert(kNoLine == kMaxLabelLines);

// The text of the fields that no line fills: blanks, then nothing to read.
alignas(64) constexpr std::uint8_t kNoText[128] = {' ', ' ', ' ', ' ', ' '};

inline int LastBit(std::uint64_t mask) { return 63 - __builtin_clzll(mask); }  // mask != 0
inline std::uint64_t LowBits(std::size_t count) { return (std::uint64_t{1} << count) - 1; }
// The bytes of a word that belong to a line of which `left` bytes begin at the word's start.
inline std::uint64_t InLine(std::size_t left) {
  return left >= 64 ? ~std::uint64_t{0} : LowBits(left);
}

}  // namespace
}  // namespace pvx

#endif  // PVX_IMPORTER_KERNELS_KEPT_LINES_H_
