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

// A line kept in the open block: its bytes trimmed and normalised, at most
// 63, and its blanks.
struct KeptLine {
  const std::uint8_t* bytes;
  std::size_t length;
  std::uint64_t blanks;
};

// The lines of a complete block, and at kNoLine the empty line of the
// fields that no line fills; and where its record goes.
struct KeptBlock {
  KeptLine lines[kMaxLabelLines + 1];
  alignas(64) std::uint8_t normalised[kMaxLabelLines][128];  // the lines normalising changed
  int count;
  std::uint8_t* record;
  bool spill_room;  // whether the room goes on behind the record
};
static_assert(kNoLine == kMaxLabelLines);

// The text of the fields that no line fills: blanks, then nothing to read.
alignas(64) constexpr std::uint8_t kNoText[128] = {' ', ' ', ' ', ' ', ' '};

inline int LastBit(std::uint64_t mask) { return 63 - __builtin_clzll(mask); }  // mask != 0
inline std::uint64_t LowBits(std::size_t count) { return (std::uint64_t{1} << count) - 1; }

}  // namespace
}  // namespace pvx

#endif  // PVX_IMPORTER_KERNELS_KEPT_LINES_H_
