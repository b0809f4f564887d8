// The fast core: one piece of a label file, held whole in memory, into
// contact records.
//
// It gives byte for byte the records of ImportLabels() (the plain core, which
// reads line by line through a LineReader) run on the same bytes as a file
// of their own, but works on the bytes where they lie: a line that ends
// within 64 bytes is classified at once into bit masks of its line end,
// blanks and commas, trimmed and normalised from them, and copied only into
// its slot of the block; other lines are searched 16 bytes at a time.
#ifndef PVX_IMPORTER_PIECE_CONVERTER_H_
#define PVX_IMPORTER_PIECE_CONVERTER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "importer/label_fields.h"
#include "importer/state_table.h"

namespace pvx {

struct PieceResult {
  bool line_too_long = false;  // a line was longer than kMaxLineLength
  bool ended = false;          // a Ctrl-Z ended the input
  std::size_t records = 0;     // records written to the front of `records`
  // The bytes taken: all of the piece, or fewer when `records` filled up
  // first, right after the blank line that completed the last record.
  std::size_t consumed = 0;
};

class PieceConverter {
 public:
  explicit PieceConverter(const StateTable& states);

  // Converts `piece`, which begins at a line start between blocks and whose
  // end is the end of the input, into records at the front of `records`,
  // kRecordSize bytes each. Stops at a line too long, at a Ctrl-Z, or when
  // `records` has no room for another record; converting the rest of the
  // piece later gives the records that follow.
  PieceResult Convert(std::span<const std::uint8_t> piece, std::span<std::uint8_t> records);

 private:
  const StateTable& states_;
  LabelBlock block_;
  std::string gathered_;  // a line that holds NULs, without them
};

}  // namespace pvx

#endif  // PVX_IMPORTER_PIECE_CONVERTER_H_
