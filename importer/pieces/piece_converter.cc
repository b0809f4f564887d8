#include "importer/pieces/piece_converter.h"

#include <cstring>
#include <string>

#include "common/contact_record.h"
#include "importer/pieces/piece_lines.h"
#include "importer/rules/block_assembler.h"
#include "importer/rules/label_fields.h"
#include "importer/rules/label_report.h"

namespace pvx {
namespace {

// Feeds one line found, a ShortPieceLine or a LongPieceLine, to the block
// loop; returns the block it completes, if any.
template <typename PieceLine>
LabelBlock* AddLine(BlockAssembler& assembler, const PieceLine& line) {
  if (line.blank()) return assembler.AddBlankLine();
  assembler.AddLine([&line](std::string& slot) { line.StoreNormalised(slot); },
                    [&line] { return line.trimmed(); });
  return nullptr;
}

// Builds the record of `block` into the room after the records of `result`.
void BuildInto(LabelBlock& block, const BlockAssembler& assembler, const StateTable& states,
               std::span<std::uint8_t> records, LabelFindings* findings, PieceResult& result) {
  BuildRecord(block, states);
  std::memcpy(records.data() + result.records * kRecordSize, block.NewRecord.data(), kRecordSize);
  if (findings) NoteLabel(assembler, result.records, *findings);
  ++result.records;
}

}  // namespace

PieceResult ConvertPiece(std::span<const std::uint8_t> piece, const StateTable& states,
                         std::span<std::uint8_t> records, LabelFindings* findings) {
  const std::size_t room = records.size() / kRecordSize;
  if (findings) findings->Clear();
  PieceLines lines(piece);
  BlockAssembler assembler;
  if (findings) assembler.KeepLinesAsRead();
  PieceResult result;
  // Each line completes one block at most, so there is room for its record.
  LineStatus status = LineStatus::kLine;
  while (result.records < room) {
    LabelBlock* block = nullptr;
    status = lines.Next([&](const auto& line) { block = AddLine(assembler, line); });
    if (status != LineStatus::kLine) break;
    if (block) BuildInto(*block, assembler, states, records, findings, result);
  }
  if (status == LineStatus::kEnd) {
    if (LabelBlock* block = assembler.EndInput()) {
      BuildInto(*block, assembler, states, records, findings, result);
    }
  }
  result.line_too_long = status == LineStatus::kTooLong;
  result.ended = lines.ended_by_ctrl_z();
  result.consumed = lines.consumed();
  result.lines = assembler.lines();
  return result;
}

}  // namespace pvx
