#include "importer/rules/label_importer.h"

#include <string>
#include <string_view>
#include <vector>

#include "importer/rules/block_assembler.h"
#include "importer/rules/label_fields.h"
#include "importer/rules/line_reader.h"

namespace pvx {
namespace {

// Feeds one line read, trimmed, to the block loop; returns the block it completes, if any.
LabelBlock* AddLine(BlockAssembler& assembler, std::string_view line) {
  if (line.empty()) return assembler.AddBlankLine();
  assembler.AddLine([line](std::string& slot) { StoreNormalisedLine(slot, line); },
                    [line] { return line; });
  return nullptr;
}

// Where each record goes: the records, the number shown, and the report.
struct RecordSink {
  BufferedWriter& records;
  ProgressRow& progress;
  LabelReport* report;
  LabelFindings findings;  // of the one label in hand
};

// Builds the record of `block` and appends it as the record after `result`'s
// last one, whose number is then shown; false when the append failed.
bool AppendRecord(LabelBlock& block, const BlockAssembler& assembler, const StateTable& states,
                  RecordSink& sink, ImportResult& result) {
  BuildRecord(block, states);
  if (const int error = sink.records.Append(block.NewRecord); error != 0) {
    result.status = ImportStatus::kWriteFailed;
    result.error = error;
    return false;
  }
  result.marked.CountRecords(block.NewRecord);
  if (sink.report) {
    sink.findings.Clear();
    NoteLabel(assembler, 0, sink.findings);
    sink.report->Tell(sink.findings.all(), result.record_number, 1);
  }
  ++result.record_number;
  sink.progress.Show(static_cast<std::uint64_t>(result.record_number));
  return true;
}

}  // namespace

ImportResult ImportLabels(InputFile& labels, const StateTable& states, std::int64_t whole_records,
                          BufferedWriter& records, ProgressRow& progress, LabelReport* report) {
  ImportResult result{ImportStatus::kDone, 0, whole_records};
  RecordSink sink{records, progress, report, {}};
  LineReader reader(labels);
  BlockAssembler assembler;
  if (report) assembler.KeepLinesAsRead();
  for (;;) {
    std::string_view line;
    const LineStatus status = reader.Next(line);
    if (status == LineStatus::kFailed) {
      result.status = ImportStatus::kReadFailed;
      result.error = reader.error();
      return result;
    }
    if (status == LineStatus::kTooLong) {
      result.status = ImportStatus::kLineTooLong;
      return result;
    }
    const bool ended = status == LineStatus::kEnd;
    LabelBlock* const block = ended ? assembler.EndInput() : AddLine(assembler, line);
    if (block && !AppendRecord(*block, assembler, states, sink, result)) return result;
    if (ended) return result;
  }
}

}  // namespace pvx
