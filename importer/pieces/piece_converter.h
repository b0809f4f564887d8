// The fast way of importing labels: one piece of a label text, held whole in
// memory, into contact records.
//
// It is the plain way's block loop and record (rules/label_importer.h) on another
// line reader: the lines are found where they lie (piece_lines.h), grouped
// into blocks (rules/block_assembler.h), and each completed block is built into a
// record (BuildRecord()). So it gives byte for byte the records that
// ImportLabels() gives for the same bytes read as a file of their own.
#ifndef PVX_IMPORTER_PIECES_PIECE_CONVERTER_H_
#define PVX_IMPORTER_PIECES_PIECE_CONVERTER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "importer/rules/label_finding.h"
#include "importer/rules/state_table.h"

namespace pvx {

struct PieceResult {
  bool line_too_long = false;  // a line was longer than kMaxLineLength
  bool ended = false;          // a Ctrl-Z ended the input
  std::size_t records = 0;     // records written to the front of `records`
  // The bytes taken: all of the piece; fewer when `records` filled up first,
  // right after the blank line that completed the last record; or up to the
  // line too long.
  std::size_t consumed = 0;
  // The lines taken with them, as the plain reader counts lines.
  std::uint64_t lines = 0;
};

// Converts `piece`, which begins at a line start between blocks and whose
// end is the end of the input, into records at the front of `records`,
// kRecordSize bytes each, with room for one record at least. Stops at a line
// too long, at a Ctrl-Z, or when `records` has no room for another record;
// converting the rest of the piece later gives the records that follow.
// `findings`, when given, is set to what the report says of the labels
// converted, their lines and records counted from the piece's start.
PieceResult ConvertPiece(std::span<const std::uint8_t> piece, const StateTable& states,
                         std::span<std::uint8_t> records, LabelFindings* findings = nullptr);

}  // namespace pvx

#endif  // PVX_IMPORTER_PIECES_PIECE_CONVERTER_H_
