// The label file converted in pieces, on every core the process may use.
//
// One reader cuts the labels into pieces after blank lines (piece_cuts.h),
// workers convert the pieces at the same time (piece_converter.h), and the
// calling thread writes their records in file order. Reading, converting and
// writing overlap; memory is bounded by the pieces in flight.
#ifndef PVX_IMPORTER_PIECES_PIECE_IMPORT_H_
#define PVX_IMPORTER_PIECES_PIECE_IMPORT_H_

#include <cstddef>
#include <cstdint>

#include "common/buffered_io.h"
#include "common/console.h"
#include "common/contact_record.h"
#include "importer/pieces/piece_options.h"
#include "importer/rules/import_result.h"
#include "importer/rules/label_report.h"
#include "importer/rules/state_table.h"

namespace pvx {

// The pieces a file must fill at least to be worth converting on several threads.
inline constexpr std::size_t kPiecesForThreads = 4;
// The workers for a run on `cpus` cores: none on one core, where threads only
// take turns; else one per core, at most 4. Each worker takes a slot of the
// ring, which holds its pieces' labels and records: beyond 4 workers (6
// slots) a run would hold more than a file of 10,000 labels fills, so its
// memory would grow with the input, and it gets no faster within that memory.
int WorkersFor(int cpus);
// The pieces for labels of `size` bytes, or a stream's (`stream`), on `cpus`
// cores: threads only for a stream or a file that fills kPiecesForThreads
// pieces at least, since a small file is done before threads would have
// started; a stream's labels written as they end whenever it pauses; and
// the pipeline's threads spinning a short while before they sleep only when
// each of them has a CPU of its own (never on 2 CPUs or fewer), since a
// thread that spins where there are none to spare takes its CPU from a worker.
PieceOptions PiecesFor(int cpus, bool stream, std::int64_t size);

// The contract of ImportLabels(), with its records, status, error and last
// number shown on `progress`, whatever the options; but the records are
// written to `out`, which holds `whole_records` records before them, in
// blocks of kRecordBlockSize that start and end on multiples of it in the
// file (ordered_writer.h), so a write may end inside a record: a run that
// fails or is stopped cuts the file back to whole records. The number shown
// moves once per piece, to the last record handed to the blocks. After a
// failed write the result's record number is also that of the last record
// handed to them, and `out` may hold part of what it was given.
// `records`, which writes to `out` and holds nothing yet, takes the records
// of a plain tail. `report`, when given, is told of each piece's labels once
// its records are written, with the lines and numbers of a run on one core.
ImportResult ImportLabelsInPieces(InputFile& labels, const StateTable& states,
                                  std::int64_t whole_records, OutputFile& out,
                                  BufferedWriter& records, ProgressRow& progress,
                                  const PieceOptions& options, LabelReport* report = nullptr);

}  // namespace pvx

#endif  // PVX_IMPORTER_PIECES_PIECE_IMPORT_H_
