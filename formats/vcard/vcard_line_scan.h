// A quick pass over the plain lines of a card, for the cutter of chunks
// (vcard_chunks.h): the lines that it may pass over without reading them one
// by one, since nothing it decides depends on them.
#ifndef PVX_FORMATS_VCARD_VCARD_LINE_SCAN_H_
#define PVX_FORMATS_VCARD_VCARD_LINE_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace pvx {

// From `from`, the first byte of a line inside a card, the first byte of the
// first line that is not plain; `lines` is increased by the lines passed
// over. A plain line ends in LF within `bytes`, the byte behind its LF is in
// `bytes` and is neither a blank nor a tab (no folded line goes on it), it
// is at most `longest` bytes long, holds no '"', no '=' (no soft line break)
// and no '.' before a 'B' or an 'E' in either case (no group can make it a
// BEGIN or END), and does not begin with 'B', 'E' (either case), CR, LF, a
// blank or a tab. Such a line begins a property that neither ends a card
// nor goes on to the next line: reading it changes nothing of how the lines
// behind it are read, once the line before it did not leave a soft line
// break open.
std::size_t SkipPlainCardLines(std::span<const std::uint8_t> bytes, std::size_t from,
                               std::size_t longest, std::uint64_t& lines);

namespace vcard_line_scan_internal {

// What the pass looks for in a block of at most 64 bytes, as masks: bit i
// for byte i.
struct BlockMarks {
  std::uint64_t newlines = 0;
  // '"', '=', and '.' before a 'B' or an 'E' (either case) that `bytes`
  // holds: a line that holds one is not plain.
  std::uint64_t unsure = 0;
};

// The marks of the first 64 bytes of `bytes` (all of them when fewer), byte
// by byte; the byte behind them is looked at for a '.' before it.
BlockMarks MarkBytes(std::span<const std::uint8_t> bytes);
// MarkBytes of the 65 bytes from `block`, with vector instructions where
// there are any.
BlockMarks MarkBlock(const std::uint8_t* block);

}  // namespace vcard_line_scan_internal

}  // namespace pvx

#endif  // PVX_FORMATS_VCARD_VCARD_LINE_SCAN_H_
