#include "importer/pieces/ordered_writer.h"

#include "common/contact_record.h"
#include "importer/pieces/plain_tail_input.h"
#include "importer/rules/label_importer.h"

namespace pvx {

bool OrderedWriter::Put(const Piece& piece, std::size_t count, const MarkerTally& marked) {
  if (count == 0) return true;
  // As the plain core shows the number of every record it hands on, so the
  // number shown is that of the last record handed to the write; and the
  // first record's number is shown too, which a terminal draws at once.
  if (!shown_) progress_.Show(static_cast<std::uint64_t>(result_.record_number + 1));
  shown_ = true;
  result_.record_number += static_cast<std::int64_t>(count);
  progress_.ShowBatchEnd(static_cast<std::uint64_t>(result_.record_number));
  if (const int error = blocks_.Append(piece.records().first(count * kRecordSize)); error != 0) {
    result_.status = ImportStatus::kWriteFailed;
    result_.error = error;
    return false;
  }
  result_.marked.Add(marked);
  return true;
}

bool OrderedWriter::Write(Piece& piece) {
  if (piece.end == PieceEnd::kPlainTail) {
    if (!FlushBlocks()) return false;
    PlainTailInput input(piece.labels(), labels_, piece.read_error);
    const MarkerTally before = result_.marked;
    result_ = ImportLabels(input, states_, result_.record_number, records_, progress_, report_);
    result_.marked.Add(before);
    return false;
  }
  std::size_t offset = 0;
  MarkerTally marked = piece.marked;
  for (PieceResult converted = piece.result;;) {
    const std::int64_t records_before = result_.record_number;
    if (!Put(piece, converted.records, marked)) return false;
    if (report_) {
      report_->Tell(piece.findings.all(), records_before, converted.records);
      report_->PassLines(converted.lines);
    }
    if (converted.line_too_long) {
      result_.status = ImportStatus::kLineTooLong;
      return false;
    }
    if (converted.ended) return false;
    offset += converted.consumed;
    if (offset >= piece.size) break;
    converted = ConvertOn(kernel_, piece.labels().subspan(offset), states_, piece.records(),
                          report_ ? &piece.findings : nullptr);
    marked = {};
    marked.CountRecords(piece.records().first(converted.records * kRecordSize));
  }
  // The labels a paused stream ended are in the file while it waits for more.
  if (piece.paused && !FlushBlocks()) return false;
  return piece.end == PieceEnd::kCut;
}

bool OrderedWriter::FlushBlocks() {
  const int error = blocks_.Flush();
  if (error == 0) return true;
  result_.status = ImportStatus::kWriteFailed;
  result_.error = error;
  return false;
}

const ImportResult& OrderedWriter::Finish() {
  // After a failed write the blocks keep its error and write nothing more.
  if (const int error = blocks_.Flush(); error != 0 && result_.status == ImportStatus::kDone) {
    result_.status = ImportStatus::kWriteFailed;
    result_.error = error;
  }
  return result_;
}

}  // namespace pvx
