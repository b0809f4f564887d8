#ifndef PVX_IMPORTER_PIECES_ORDERED_WRITER_H_
#define PVX_IMPORTER_PIECES_ORDERED_WRITER_H_

#include <cstddef>
#include <cstdint>

#include "common/buffered_io.h"
#include "common/console.h"
#include "common/input_output.h"
#include "importer/pieces/kernel_choice.h"
#include "importer/pieces/piece.h"
#include "importer/rules/import_result.h"
#include "importer/rules/label_report.h"
#include "importer/rules/state_table.h"

namespace pvx {

// The blocks the pieces' records are written to the contact file in.
inline constexpr std::size_t kRecordBlockSize = 256 * 1024;

// Writes the pieces' records in file order, in blocks of kRecordBlockSize
// that start and end on multiples of it in the file (the first one fills up
// to the next multiple from where the records start, the last one holds the
// rest), and converts what a piece's worker left: the records beyond its
// room, or a plain tail. A record may be split across two writes. Tells the
// report of each piece's labels once their records are handed to a write.
class OrderedWriter {
 public:
  // The records start in `out` after `whole_records` records.
  OrderedWriter(InputFile& labels, const StateTable& states, Kernel kernel,
                std::int64_t whole_records, OutputFile& out, BufferedWriter& records,
                ProgressRow& progress, LabelReport* report)
      : labels_(labels),
        states_(states),
        kernel_(kernel),
        blocks_(out, kRecordBlockSize, static_cast<std::uint64_t>(whole_records) * kRecordSize),
        records_(records),
        progress_(progress),
        report_(report) {
    result_.record_number = whole_records;
  }

  // Writes the records of `piece`, the next one in file order; returns
  // whether the run goes on to the next piece.
  bool Write(Piece& piece);

  // Writes the records still held; the run's result, a failed write if this
  // one failed after a run that was done.
  const ImportResult& Finish();

 private:
  // Hands the first `count` records of `piece`, which `marked` counts, to
  // the blocks and shows the number of the last; false when a write failed.
  bool Put(const Piece& piece, std::size_t count, const MarkerTally& marked);
  // Writes out the records gathered for the block; false when the write failed.
  bool FlushBlocks();

  InputFile& labels_;
  const StateTable& states_;
  const Kernel kernel_;
  BufferedWriter blocks_;
  BufferedWriter& records_;  // for a plain tail, once the blocks are written
  ProgressRow& progress_;
  LabelReport* const report_;
  ImportResult result_;
  bool shown_ = false;  // whether a number was shown
};

}  // namespace pvx

#endif  // PVX_IMPORTER_PIECES_ORDERED_WRITER_H_
