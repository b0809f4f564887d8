#include "importer/pieces/piece.h"

#include "common/contact_record.h"

namespace pvx {

void PrepareRoom(Piece& piece, const PieceOptions& options) {
  // Room for a piece and the lines carried over from the one before, so that
  // a piece's bytes are not moved, and their memory not doubled, as the carry varies.
  piece.MakeRoom(options.piece_size + options.piece_size / 2);
  piece.room_size = std::max<std::size_t>(options.piece_records, 1) * kRecordSize;
  piece.room = NewIoBuffer(piece.room_size);
}

PieceResult ConvertOn(Kernel kernel, std::span<const std::uint8_t> labels, const StateTable& states,
                      std::span<std::uint8_t> records, LabelFindings* findings) {
  return ConvertPieceOn(kernel, labels, states, records, findings);
}

void ConvertFirstBytes(Piece& piece, const StateTable& states, Kernel kernel, bool describe) {
  if (piece.end == PieceEnd::kPlainTail) return;
  piece.result = ConvertOn(kernel, piece.labels(), states, piece.records(),
                           describe ? &piece.findings : nullptr);
  piece.marked = {};
  piece.marked.CountRecords(piece.records().first(piece.result.records * kRecordSize));
}

}  // namespace pvx
