#include "importer/label_importer.h"

#include <charconv>
#include <string>
#include <string_view>

#include "common/little_endian.h"
#include "importer/line_reader.h"

namespace pvx {
namespace {

// Room reserved once in each kept line, so that ordinary labels cause no allocation.
constexpr std::size_t kReservedLineLength = 256;

}  // namespace

void WriteErrorMarker(ContactRecord& record, int error_code) {
  if (error_code <= 0) {
    StoreText(record, kMailList, {});
    return;
  }
  char marker[16] = {'*'};
  const char* end = std::to_chars(marker + 1, marker + sizeof marker, error_code).ptr;
  StoreText(record, kMailList, std::string_view(marker, static_cast<std::size_t>(end - marker)));
}

void BuildRecord(LabelBlock& block, const StateTable& states) {
  ParseCityStateZip(block, states);
  ExtractStreet(block);
  ExtractName(block);
  ExtractCompanyAndNotes(block);
  EncodeFixed16(block.NewRecord.data(), 0);
  StoreText(block.NewRecord, kPhone, {});
  // The line count outweighs a cut text or a city line that did not fit.
  if (block.LineCount > 4) block.ErrorCode = kErrorTooManyLines;
  if (block.LineCount < 3) block.ErrorCode = kErrorTooFewLines;
  WriteErrorMarker(block.NewRecord, block.ErrorCode);
}

ImportResult ImportLabels(InputFile& labels, const StateTable& states, std::int64_t whole_records,
                          BufferedWriter& records, ProgressRow& progress) {
  ImportResult result;
  result.record_number = whole_records;
  LineReader reader(labels);
  LabelBlock block;
  for (std::string& line : block.LabelLines) line.reserve(kReservedLineLength);
  std::string_view current_line;
  int line_no = 1;  // the slot (counted from 1) for the next kept line; stays at 11 when full
  bool in_block = false;

  for (;;) {
    switch (reader.Next(current_line)) {
      case LineStatus::kLine:
        break;
      case LineStatus::kEnd:
        return result;  // a block still open is dropped
      case LineStatus::kFailed:
        result.status = ImportStatus::kReadFailed;
        result.error = reader.error();
        return result;
      case LineStatus::kTooLong:
        result.status = ImportStatus::kLineTooLong;
        return result;
    }
    if (!current_line.empty()) {
      in_block = true;
      if (line_no <= kMaxLabelLines) {
        StoreNormalisedLine(block.LabelLines[static_cast<std::size_t>(line_no - 1)], current_line);
        ++line_no;
      }
      continue;
    }
    const bool block_done = in_block;
    block.LineCount = line_no - 1;
    line_no = 1;
    in_block = false;
    if (!block_done) continue;

    block.ErrorCode = kErrorNone;
    BuildRecord(block, states);
    if (const int error = records.Append(block.NewRecord); error != 0) {
      result.status = ImportStatus::kWriteFailed;
      result.error = error;
      return result;
    }
    ++result.record_number;
    progress.Show(static_cast<std::uint64_t>(result.record_number));
  }
}

}  // namespace pvx
