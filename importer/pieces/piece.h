// A piece of the labels in flight: its bytes, the room that its records are
// converted into, and the conversion of its first bytes. The reader
// (piece_reader.h), the workers (piece_pipeline.h) and the writer
// (ordered_writer.h) hand it on to one another.
#ifndef PVX_IMPORTER_PIECES_PIECE_H_
#define PVX_IMPORTER_PIECES_PIECE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "common/buffered_io.h"
#include "importer/pieces/kernel_choice.h"
#include "importer/pieces/piece_converter.h"
#include "importer/pieces/piece_options.h"
#include "importer/rules/label_finding.h"
#include "importer/rules/marker_tally.h"
#include "importer/rules/state_table.h"

namespace pvx {

enum class PieceEnd {
  kCut,        // right after a blank line; more pieces follow
  kEnd,        // the input ends in this piece: its physical end or a Ctrl-Z
  kPlainTail,  // the plain core converts this piece and the rest of the input
};

// Reads land on this boundary in a piece's buffer, where the kernel copies fastest.
constexpr std::size_t kReadAlignment = 64;

struct Piece {
  // The label bytes are the `size` bytes from `begin` on. The lines carried
  // over from the piece before are put in front of a boundary of
  // kReadAlignment, so that the new bytes are read onto it.
  IoBuffer buffer;
  std::size_t capacity = 0;
  std::size_t begin = 0;
  std::size_t size = 0;
  PieceEnd end = PieceEnd::kEnd;
  // kPlainTail: the read failure that follows the bytes, or 0 when the rest
  // of the input follows them.
  int read_error = 0;
  // Whether a stream paused after the piece's bytes: its records are written
  // out at once, not kept for a whole block.
  bool paused = false;
  // Room for the records of the piece. Left uninitialised, so that only the
  // pages that records are written to take memory.
  IoBuffer room;
  std::size_t room_size = 0;
  PieceResult result;      // the conversion of its first bytes
  MarkerTally marked;      // their records counted by marker
  LabelFindings findings;  // what the report says of them, when there is one

  std::span<const std::uint8_t> labels() const { return {buffer.get() + begin, size}; }
  std::span<std::uint8_t> records() const { return {room.get(), room_size}; }

  // Makes room for `more` bytes behind the label bytes, keeping them.
  void MakeRoom(std::size_t more) {
    const std::size_t needed = begin + size + more;
    if (needed <= capacity) return;
    // Doubled, so that a long run of lines without a blank one is copied a few times only.
    const std::size_t grown = std::max(needed, 2 * capacity);
    IoBuffer bigger = NewIoBuffer(grown);
    if (size > 0) std::memcpy(bigger.get() + begin, buffer.get() + begin, size);
    buffer = std::move(bigger);
    capacity = grown;
  }
};

// Gives `piece` its buffer and its room for records, as `options` sizes them.
void PrepareRoom(Piece& piece, const PieceOptions& options);

// Converts `labels` into `records` on `kernel`, with `findings` set to what
// the report says of them when it is given (ConvertPieceOn()).
PieceResult ConvertOn(Kernel kernel, std::span<const std::uint8_t> labels, const StateTable& states,
                      std::span<std::uint8_t> records, LabelFindings* findings);

// Converts the first bytes of `piece`, unless the plain core is to take
// them, and counts their records by marker (on the worker, not the writer,
// which is the pipeline's bound); with `describe`, what is amiss in its
// labels is described for the report.
void ConvertFirstBytes(Piece& piece, const StateTable& states, Kernel kernel, bool describe);

}  // namespace pvx

#endif  // PVX_IMPORTER_PIECES_PIECE_H_
