#ifndef PVX_IMPORTER_PIECES_PIECE_PIPELINE_H_
#define PVX_IMPORTER_PIECES_PIECE_PIPELINE_H_

#include <cstddef>
#include <optional>

#include "common/ordered_ring.h"
#include "importer/pieces/kernel_choice.h"
#include "importer/pieces/ordered_writer.h"
#include "importer/pieces/piece.h"
#include "importer/pieces/piece_options.h"
#include "importer/pieces/piece_reader.h"
#include "importer/rules/import_result.h"
#include "importer/rules/state_table.h"

namespace pvx {

// The pieces in flight, in an ordered worker ring: the reader fills the
// slots in file order on a thread of its own, the workers convert them, and
// the calling thread, the writer, writes them in order. With
// `spin_before_sleep` a thread watches for work for a while before it sleeps
// (OrderedRing). (Waking the reader only once a third of the ring is free
// measured slower: the workers then run out of pieces.)
class PiecePipeline {
 public:
  PiecePipeline(PieceReader& reader, OrderedWriter& writer, const StateTable& states,
                const PieceOptions& options, bool describe)
      : reader_(reader),
        writer_(writer),
        states_(states),
        describe_(describe),
        kernel_(options.kernel),
        // A piece for each worker, one being read and one being written.
        ring_(static_cast<std::size_t>(options.workers) + 2, options.spin_before_sleep) {
    for (Piece& piece : ring_.slots()) PrepareRoom(piece, options);
  }

  // Runs the import on `workers` threads and a reader; nothing when no
  // thread could be started. What a thread throws (memory that ran out) is
  // thrown here, once every thread has ended.
  std::optional<ImportResult> Run(int workers);

 private:
  void ReadPieces();
  void WritePieces();

  PieceReader& reader_;
  OrderedWriter& writer_;
  const StateTable& states_;
  const bool describe_;  // whether the labels are described for a report
  const Kernel kernel_;
  OrderedWorkerRing<Piece> ring_;
};

}  // namespace pvx

#endif  // PVX_IMPORTER_PIECES_PIECE_PIPELINE_H_
