#include "importer/pieces/piece_import.h"

#include <algorithm>
#include <optional>

#include "importer/pieces/ordered_writer.h"
#include "importer/pieces/piece.h"
#include "importer/pieces/piece_pipeline.h"
#include "importer/pieces/piece_reader.h"

namespace pvx {
namespace {

// One piece after the other on the calling thread.
ImportResult ImportInline(PieceReader& reader, OrderedWriter& writer, const StateTable& states,
                          const PieceOptions& options, bool describe) {
  Piece piece;
  PrepareRoom(piece, options);
  while (reader.Next(piece)) {
    ConvertFirstBytes(piece, states, options.kernel, describe);
    if (!writer.Write(piece)) break;
  }
  return writer.Finish();
}

}  // namespace

int WorkersFor(int cpus) { return cpus > 1 ? std::min(cpus, 4) : 0; }

PieceOptions PiecesFor(int cpus, bool stream, std::int64_t size) {
  PieceOptions pieces;
  const bool worth_threads =
      stream || static_cast<std::size_t>(size) >= kPiecesForThreads * pieces.piece_size;
  pieces.workers = worth_threads ? WorkersFor(cpus) : 0;
  pieces.cut_at_pauses = stream;
  // The reader, the writer and every worker each on a CPU of their own.
  pieces.spin_before_sleep = pieces.workers > 0 && cpus >= pieces.workers + 2;
  return pieces;
}

ImportResult ImportLabelsInPieces(InputFile& labels, const StateTable& states,
                                  std::int64_t whole_records, OutputFile& out,
                                  BufferedWriter& records, ProgressRow& progress,
                                  const PieceOptions& options, LabelReport* report) {
  PieceReader reader(labels, options);
  OrderedWriter writer(labels, states, options.kernel, whole_records, out, records, progress,
                       report);
  const bool describe = report != nullptr;
  if (options.workers > 0) {
    // Its ring is freed before a run without threads takes a piece of its own.
    PiecePipeline pipeline(reader, writer, states, options, describe);
    if (const std::optional<ImportResult> result = pipeline.Run(options.workers)) return *result;
  }
  return ImportInline(reader, writer, states, options, describe);
}

}  // namespace pvx
