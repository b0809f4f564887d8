// The reader of the labels in pieces, each cut after its last blank line
// (piece_cuts.h).
#ifndef PVX_IMPORTER_PIECES_PIECE_READER_H_
#define PVX_IMPORTER_PIECES_PIECE_READER_H_

#include <cerrno>
#include <cstdint>
#include <vector>

#include "common/input_output.h"
#include "importer/pieces/piece.h"
#include "importer/pieces/piece_options.h"
#include "importer/rules/import_result.h"

namespace pvx {

// Reads the labels and cuts them into pieces.
class PieceReader {
 public:
  PieceReader(InputFile& labels, const PieceOptions& options)
      : labels_(labels), options_(options) {}

  // Fills `piece` with the next piece; false when the input has none left.
  // After a piece that is not kCut it returns false and reads no more.
  bool Next(Piece& piece);

 private:
  // Starts `piece` with the bytes carried over from the piece before.
  void TakeCarry(Piece& piece);
  // Ends `piece` right after its last blank line and carries the bytes
  // behind it over to the next piece; false when it holds no blank line.
  bool CutAfterLastBlankLine(Piece& piece);
  // Ends `piece` and the reading after its last blank line, for a stopped
  // reading; false when it holds no blank line.
  bool FinishAtLastCut(Piece& piece);
  // Ends `piece` with `end`, and the reading with it; `read_error` is the
  // failure that follows a plain tail. Returns true.
  bool Finish(Piece& piece, PieceEnd end, int read_error = 0);

  InputFile& labels_;
  const PieceOptions& options_;
  std::vector<std::uint8_t> carry_;  // read after the last cut
  bool finished_ = false;
};

}  // namespace pvx

#endif  // PVX_IMPORTER_PIECES_PIECE_READER_H_
