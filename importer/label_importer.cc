/*
 * Reads labels line by line, gathers the lines into blocks and appends a record for each block
 * completed. A blank line or the end of the input completes a block, which is built and appended
 * before the next line is read. A failed read, an overlong line or a failed append ends the import
 * early, with the result telling why.
 */
#include "importer/label_importer.h"

#include <string>
#include <string_view>

#include "importer/block_assembler.h"
#include "importer/label_fields.h"
#include "importer/line_reader.h"

namespace pvx {
namespace {

// Feeds one line read, trimmed, to the block loop; returns the block it completes, if any.
LabelBlock* AddLine(BlockAssembler& assembler, std::string_view line) {
  if (line.empty()) return assembler.AddBlankLine();
  assembler.AddLine([line](std::string& slot) { StoreNormalisedLine(slot, line); });
  return nullptr;
}

}  // namespace

ImportResult ImportLabels(InputFile& labels, const StateTable& states, std::int64_t whole_records,
                          BufferedWriter& records, ProgressRow& progress) {
  ImportResult result{ImportStatus::kDone, 0, whole_records};
  LineReader reader(labels);
  BlockAssembler assembler;
  for (;;) {
    std::string_view line;
    const LineStatus status = reader.Next(line);
    if (status == LineStatus::kFailed) {
      return {ImportStatus::kReadFailed, reader.error(), result.record_number};
    }
    if (status == LineStatus::kTooLong) {
      return {ImportStatus::kLineTooLong, 0, result.record_number};
    }
    const bool ended = status == LineStatus::kEnd;
    // The end of the input can complete a block too, so `ended` is tested only after its record is
    // appended.
    if (LabelBlock* const block = ended ? assembler.EndInput() : AddLine(assembler, line)) {
      BuildRecord(*block, states);
      if (!AppendRecord(block->NewRecord, records, progress, result)) return result;
    }
    if (ended) return result;
  }
}

}  // namespace pvx
