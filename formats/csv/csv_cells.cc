#include "formats/csv/csv_cells.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "formats/csv/csv_bytes.h"

namespace pvx {
namespace {

constexpr std::string_view kQuotedStops = "\"\r\n";

// The first quote, CR or LF of `bytes` from `at` on; the size of `bytes`
// when there is none.
std::size_t FindQuoteOrLineEnd(std::span<const std::uint8_t> bytes, std::size_t at) {
  return FindFirstOf(bytes, at, '"', '\r', '\n');
}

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

CsvCellReader::Rows CsvCellReader::TakeRows(std::vector<std::uint8_t>& bytes, std::size_t rows,
                                            std::size_t most_bytes, std::string& unfinished) {
  RowScan scan{bytes.size(), bytes.size(), line_};
  bool long_row = false;
  for (std::span<const std::uint8_t> span; !(span = reader_.Peek()).empty();) {
    const std::size_t at = ScanRows(span, bytes.size(), rows, most_bytes, scan);
    bytes.insert(bytes.end(), span.begin(), span.begin() + static_cast<std::ptrdiff_t>(at));
    reader_.Consume(at);
    consumed_ += at;
    if (scan.stop) return Rows::kMore;
    if (bytes.size() - scan.row_start > most_bytes) {
      long_row = true;
      break;
    }
  }
  if (!long_row) {
    // A CR that ends the file ends its row, and so does the end of a row
    // outside quotes; a failed read ends the list where the row began.
    if (error() != 0) {
      bytes.resize(scan.row_start);
      return Rows::kEnd;
    }
    if (scan.state != RowState::kQuoted) return Rows::kEnd;
  }
  unfinished.append(bytes.begin() + static_cast<std::ptrdiff_t>(scan.row_start), bytes.end());
  bytes.resize(scan.row_start);
  line_ = scan.row_line;
  last_was_cr_ = false;
  return Rows::kUnfinished;
}

std::size_t CsvCellReader::ScanRows(std::span<const std::uint8_t> span, std::size_t before,
                                    std::size_t rows, std::size_t most_bytes, RowScan& scan) {
  std::size_t at = 0;
  // Ends the row at `at`: stops there when enough rows or bytes are taken.
  const auto end_row = [&] {
    ++scan.taken;
    scan.row_start = before + at;
    scan.row_line = line_;
    scan.state = RowState::kCellStart;
    scan.stop = scan.taken == rows || scan.row_start - scan.first >= most_bytes;
  };
  while (at < span.size() && !scan.stop) {
    if (!scan.cr_pending && scan.state != RowState::kQuoteSeen) {
      // The bytes up to the next quote or line end change nothing but
      // whether a quote behind them would open a cell.
      const std::size_t next = FindQuoteOrLineEnd(span, at);
      if (next > at) {
        last_was_cr_ = false;
        if (scan.state != RowState::kQuoted) {
          scan.state = static_cast<char>(span[next - 1]) == separator_ ? RowState::kCellStart
                                                                       : RowState::kUnquoted;
        }
        at = next;
        continue;
      }
    }
    const char c = static_cast<char>(span[at]);
    if (scan.cr_pending) {
      scan.cr_pending = false;
      // The LF of a CR LF belongs to the row the CR ended.
      if (c == '\n') {
        ++at;
        last_was_cr_ = false;
      }
      end_row();
      continue;
    }
    if (c == '\r' || (c == '\n' && !last_was_cr_)) ++line_;
    last_was_cr_ = c == '\r';
    ++at;
    RowState& state = scan.state;
    if (state == RowState::kQuoted) {
      if (c == '"') state = RowState::kQuoteSeen;
      continue;
    }
    if (state == RowState::kCellStart && c == '"') {
      state = RowState::kQuoted;
      continue;
    }
    if (state == RowState::kQuoteSeen && c == '"') {
      state = RowState::kQuoted;
      continue;
    }
    state = c == separator_ ? RowState::kCellStart : RowState::kUnquoted;
    if (c == '\r') scan.cr_pending = true;
    if (c == '\n') end_row();
  }
  return at;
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

ReadResult ChunkInput::Read(std::span<std::uint8_t> buffer) {
  const std::size_t count = std::min(buffer.size(), bytes_->size() - given_);
  std::copy_n(bytes_->begin() + static_cast<std::ptrdiff_t>(given_), count, buffer.begin());
  given_ += count;
  return {count, 0};
}

}  // namespace pvx
