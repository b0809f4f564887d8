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

// Writes the pieces' records in file order, straight from the room they were
// converted into, and converts what a piece's worker left: the records beyond
// its room, or a plain tail. Tells the report of each piece's labels once
// their records are written.
class OrderedWriter {
 public:
  OrderedWriter(InputFile& labels, const StateTable& states, Kernel kernel,
                std::int64_t whole_records, OutputFile& out, BufferedWriter& records,
                ProgressRow& progress, LabelReport* report)
      : labels_(labels),
        states_(states),
        kernel_(kernel),
        out_(out),
        records_(records),
        progress_(progress),
        report_(report) {
    result_.record_number = whole_records;
  }

  // Writes the records of `piece`, the next one in file order; returns
  // whether the run goes on to the next piece.
  bool Write(Piece& piece);

  const ImportResult& result() const { return result_; }

 private:
  // Writes the first `count` records of `piece` in one call and shows the
  // number of the last; false when the write failed.
  bool Put(const Piece& piece, std::size_t count);

  InputFile& labels_;
  const StateTable& states_;
  const Kernel kernel_;
  OutputFile& out_;
  BufferedWriter& records_;  // for a plain tail
  ProgressRow& progress_;
  LabelReport* const report_;
  ImportResult result_;
  bool shown_ = false;  // whether a number was shown
};

}  // namespace pvx

#endif  // PVX_IMPORTER_PIECES_ORDERED_WRITER_H_
