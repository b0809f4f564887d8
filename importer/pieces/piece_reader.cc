#include "importer/pieces/piece_reader.h"

#include <cstring>

#include "importer/pieces/piece_cuts.h"
#include "importer/rules/label_text.h"

namespace pvx {

bool PieceReader::Next(Piece& piece) {
  if (finished_) return false;
  TakeCarry(piece);
  for (std::size_t read_since_cut_test = 0;;) {
    // After a short read only the rest of a piece is asked for, so that the
    // room TakeCarry made holds it: a last read that falls short of a whole
    // piece does not have the buffer doubled for the end of the input.
    const std::size_t wanted = options_.piece_size - read_since_cut_test;
    piece.MakeRoom(wanted);
    std::uint8_t* const fresh = piece.buffer.get() + piece.begin + piece.size;
    const ReadResult read = labels_.Read({fresh, wanted});
    if (read.error == kReadingStopped) return FinishAtLastCut(piece);
    if (read.error != 0) return Finish(piece, PieceEnd::kPlainTail, read.error);
    if (read.count == 0) return Finish(piece, PieceEnd::kEnd) && piece.size > 0;
    // Nothing after a Ctrl-Z is ever used, so nothing after it is read.
    if (const void* ctrl_z = std::memchr(fresh, kCtrlZ, read.count)) {
      piece.size += static_cast<const std::uint8_t*>(ctrl_z) - fresh + 1;
      return Finish(piece, PieceEnd::kEnd);
    }
    piece.size += read.count;
    read_since_cut_test += read.count;
    // A stream that pauses has its labels written as they end.
    if (options_.cut_at_pauses && read.count < wanted && CutAfterLastBlankLine(piece)) {
      piece.paused = true;
      return true;
    }
    // A pipe hands its bytes over in short reads; a piece is cut only once it is full.
    if (read_since_cut_test < options_.piece_size) continue;
    read_since_cut_test = 0;
    if (CutAfterLastBlankLine(piece)) return true;
    if (piece.size >= options_.longest_piece) return Finish(piece, PieceEnd::kPlainTail);
  }
}

void PieceReader::TakeCarry(Piece& piece) {
  piece.begin = (kReadAlignment - carry_.size() % kReadAlignment) % kReadAlignment;
  piece.size = 0;
  piece.MakeRoom(carry_.size() + options_.piece_size);
  if (!carry_.empty()) std::memcpy(piece.buffer.get() + piece.begin, carry_.data(), carry_.size());
  piece.size = carry_.size();
  carry_.clear();
  piece.read_error = 0;
  piece.paused = false;
}

bool PieceReader::CutAfterLastBlankLine(Piece& piece) {
  const std::size_t cut = FindLastCut(piece.labels());
  if (cut == 0) return false;
  const std::span<const std::uint8_t> rest = piece.labels().subspan(cut);
  carry_.assign(rest.begin(), rest.end());
  piece.size = cut;
  piece.end = PieceEnd::kCut;
  return true;
}

bool PieceReader::FinishAtLastCut(Piece& piece) {
  const std::size_t cut = FindLastCut(piece.labels());
  piece.size = cut;
  Finish(piece, PieceEnd::kEnd);
  return cut > 0;
}

bool PieceReader::Finish(Piece& piece, PieceEnd end, int read_error) {
  piece.end = end;
  piece.read_error = read_error;
  finished_ = true;
  return true;
}

}  // namespace pvx
