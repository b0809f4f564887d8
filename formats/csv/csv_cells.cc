#include "formats/csv/csv_cells.h"

#include <algorithm>
#include <cstring>

namespace pvx {
namespace {

constexpr std::string_view kQuotedStops = "\"\r\n";

}  // namespace

int CsvCellReader::PeekByte() {
  const std::span<const std::uint8_t> bytes = reader_.Peek();
  return bytes.empty() ? -1 : bytes.front();
}

void CsvCellReader::TakeByte() {
  const std::uint8_t byte = reader_.Peek().front();
  reader_.Consume(1);
  ++consumed_;
  if (byte == '\r' || (byte == '\n' && !last_was_cr_)) ++line_;
  last_was_cr_ = byte == '\r';
}

void CsvCellReader::Append(CsvCell& cell, std::span<const std::uint8_t> bytes) {
  const std::size_t room = kLongestCell - cell.text.size();
  if (bytes.size() > room) cell.cut = true;
  cell.text.append(reinterpret_cast<const char*>(bytes.data()), std::min(room, bytes.size()));
}

void CsvCellReader::TakeRun(CsvCell& cell, std::string_view stops) {
  for (;;) {
    const std::span<const std::uint8_t> bytes = reader_.Peek();
    if (bytes.empty()) return;
    // Up to three stops, compared with each byte rather than looked up.
    const char first = stops[0];
    const char second = stops.size() > 1 ? stops[1] : first;
    const char third = stops.size() > 2 ? stops[2] : first;
    const auto stop = std::ranges::find_if(bytes, [=](std::uint8_t byte) {
      const auto c = static_cast<char>(byte);
      return c == first || c == second || c == third;
    });
    const auto run = static_cast<std::size_t>(stop - bytes.begin());
    Append(cell, bytes.first(run));
    reader_.Consume(run);
    consumed_ += run;
    // No line end is in a run, so none is counted here.
    if (run > 0) last_was_cr_ = false;
    if (stop != bytes.end()) return;
  }
}

bool CsvCellReader::TakeQuoted(CsvCell& cell) {
  for (;;) {
    TakeRun(cell, kQuotedStops);
    const int byte = PeekByte();
    if (byte < 0) return false;
    TakeByte();
    if (byte == '"') {
      if (PeekByte() != '"') return true;
      TakeByte();
    }
    const std::uint8_t kept = static_cast<std::uint8_t>(byte);
    Append(cell, {&kept, 1});
  }
}

CsvCellReader::Status CsvCellReader::Next(CsvCell& cell) {
  cell.text.clear();
  cell.cut = false;
  cell.ends_row = false;
  cell.line = line_;
  if (!malformed_.empty()) return Status::kFailed;
  int byte = PeekByte();
  if (byte < 0 && (error() != 0 || at_row_start_))
    return error() != 0 ? Status::kFailed : Status::kEnd;
  if (byte == '"') {
    TakeByte();
    if (!TakeQuoted(cell)) {
      if (error() == 0) {
        malformed_ = "line " + std::to_string(cell.line) + ": a quoted field that never ends";
      }
      return Status::kFailed;
    }
  }
  const char unquoted_stops[] = {separator_, '\r', '\n'};
  TakeRun(cell, std::string_view(unquoted_stops, sizeof unquoted_stops));
  byte = PeekByte();
  if (byte < 0 && error() != 0) return Status::kFailed;
  if (byte == separator_) {
    TakeByte();
    at_row_start_ = false;
    return Status::kCell;
  }
  if (byte == '\r' || byte == '\n') TakeByte();
  if (byte == '\r' && PeekByte() == '\n') TakeByte();
  if (error() != 0) return Status::kFailed;
  cell.ends_row = true;
  at_row_start_ = true;
  return Status::kCell;
}

ReadResult PrefixedInput::Read(std::span<std::uint8_t> buffer) {
  if (given_ < head_.size()) {
    const std::size_t count = std::min(buffer.size(), head_.size() - given_);
    std::memcpy(buffer.data(), head_.data() + given_, count);
    given_ += count;
    return {count, 0};
  }
  return rest_ == nullptr ? ReadResult{} : rest_->Read(buffer);
}

}  // namespace pvx
