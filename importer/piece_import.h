// The label file converted in pieces, on every core the process may use.
//
// One reader cuts the labels into pieces after blank lines (piece_cuts.h),
// workers convert the pieces at the same time (piece_converter.h), and the
// calling thread writes their records in file order. Reading, converting and
// writing overlap; memory is bounded by the pieces in flight.
#ifndef PVX_IMPORTER_PIECE_IMPORT_H_
#define PVX_IMPORTER_PIECE_IMPORT_H_

#include <cstddef>
#include <cstdint>

#include "common/console.h"
#include "common/contact_record.h"
#include "common/file.h"
#include "importer/label_importer.h"
#include "importer/state_table.h"

namespace pvx {

struct PieceOptions {
  // Threads that convert pieces. With 0 no thread is started: the calling
  // thread reads, converts and writes one piece after the other.
  int workers = 0;
  // Label bytes read for a piece; the piece ends at the last blank line in them.
  std::size_t piece_size = 128 * 1024;
  // Label bytes kept in memory while no blank line ends a piece. A longer run
  // of lines without a blank one, and all that follows it, goes through the
  // plain core, which needs no more than a line in memory.
  std::size_t longest_piece = 4 * 1024 * 1024;
  // Room for the records of a piece; a piece that gives more has the rest
  // converted by the writer.
  std::size_t piece_records = 4096;
};

// The pieces a file must fill at least to be worth converting on several threads.
inline constexpr std::size_t kPiecesForThreads = 4;
// More workers than this make a run no faster: the one writer is the bound
// then, and every further worker only adds the memory of its pieces.
inline constexpr int kMostWorkers = 4;

// The contract of ImportLabels(), which gives the same records, the same
// result and the same numbers shown on `progress`, whatever the options.
ImportResult ImportLabelsInPieces(InputFile& labels, const StateTable& states,
                                  std::int64_t whole_records, BufferedWriter& records,
                                  ProgressRow& progress, const PieceOptions& options);

}  // namespace pvx

#endif  // PVX_IMPORTER_PIECE_IMPORT_H_
