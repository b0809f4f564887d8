#include "formats/csv/csv_chunk_cells.h"

#include <algorithm>

#include "formats/csv/csv_bytes.h"

namespace pvx {

void CsvChunkCells::Reset(std::span<const std::uint8_t> bytes, std::uint64_t line) {
  bytes_ = bytes;
  at_ = 0;
  line_ = line;
  last_was_cr_ = false;
  at_row_start_ = true;
  failed_ = false;
}

void CsvChunkCells::TakeByte() {
  const std::uint8_t byte = bytes_[at_++];
  if (byte == '\r' || (byte == '\n' && !last_was_cr_)) ++line_;
  last_was_cr_ = byte == '\r';
}

std::size_t CsvChunkCells::TakeUnquoted() {
  const std::size_t stop =
      FindFirstOf(bytes_, at_, static_cast<std::uint8_t>(separator_), '\r', '\n');
  const std::size_t run = stop - at_;
  // No line end is in a run, so none is counted here.
  if (run > 0) last_was_cr_ = false;
  at_ = stop;
  return run;
}

void CsvChunkCells::Append(std::string_view bytes, bool& cut) {
  const std::size_t room = CsvCellReader::kLongestCell - quoted_.size();
  if (bytes.size() > room) cut = true;
  quoted_.append(bytes.data(), std::min(room, bytes.size()));
}

bool CsvChunkCells::TakeQuoted(bool& cut) {
  for (;;) {
    const std::size_t stop = FindFirstOf(bytes_, at_, '"', '\r', '\n');
    if (stop > at_) last_was_cr_ = false;
    Append({reinterpret_cast<const char*>(bytes_.data()) + at_, stop - at_}, cut);
    at_ = stop;
    if (at_ == bytes_.size()) return false;
    const char byte = static_cast<char>(bytes_[at_]);
    TakeByte();
    if (byte == '"') {
      if (at_ == bytes_.size() || bytes_[at_] != '"') return true;
      TakeByte();
    }
    Append({&byte, 1}, cut);
  }
}

CsvCellReader::Status CsvChunkCells::Next(CsvCellView& cell) {
  cell = CsvCellView{{}, line_, false, false};
  if (failed_) return CsvCellReader::Status::kFailed;
  if (at_ == bytes_.size() && at_row_start_) return CsvCellReader::Status::kEnd;
  const char* const chars = reinterpret_cast<const char*>(bytes_.data());
  if (at_ < bytes_.size() && bytes_[at_] == '"') {
    TakeByte();
    quoted_.clear();
    if (!TakeQuoted(cell.cut)) {
      failed_ = true;
      return CsvCellReader::Status::kFailed;
    }
    const std::size_t from = at_;
    Append({chars + from, TakeUnquoted()}, cell.cut);
    cell.text = quoted_;
  } else {
    const std::size_t from = at_;
    const std::size_t run = TakeUnquoted();
    cell.cut = run > CsvCellReader::kLongestCell;
    cell.text = {chars + from, std::min(run, CsvCellReader::kLongestCell)};
  }
  if (at_ < bytes_.size() && static_cast<char>(bytes_[at_]) == separator_) {
    TakeByte();
    at_row_start_ = false;
    return CsvCellReader::Status::kCell;
  }
  if (at_ < bytes_.size()) {
    const bool cr = bytes_[at_] == '\r';
    TakeByte();  // a line end
    if (cr && at_ < bytes_.size() && bytes_[at_] == '\n') TakeByte();
  }
  cell.ends_row = true;
  at_row_start_ = true;
  return CsvCellReader::Status::kCell;
}

}  // namespace pvx
