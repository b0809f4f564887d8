#include "formats/record_conversion.h"

namespace pvx {

std::optional<ConvertResult> ReadNextRecord(BufferedReader& reader, ContactRecord& record,
                                            RecordsEnd end, bool* at_end) {
  const std::size_t filled = reader.ReadExact(record);
  const bool at_stream_end = reader.error() == 0 && end == RecordsEnd::kAtEndOfStream;
  *at_end = filled == 0 && at_stream_end;
  if (*at_end || filled == record.size()) return std::nullopt;
  return ConvertResult{at_stream_end ? ConvertStatus::kNotWholeRecords : ConvertStatus::kReadFailed,
                       reader.error()};
}

std::optional<ConvertResult> RecordsEndFailure(BufferedReader& reader, std::uint64_t number,
                                               std::uint32_t count, RecordsEnd end) {
  if (end == RecordsEnd::kAtEndOfStream && number == count) {
    if (!reader.Peek().empty()) return ConvertResult{ConvertStatus::kTooManyRecords, 0};
    if (reader.error() != 0) return ConvertResult{ConvertStatus::kReadFailed, reader.error()};
  }
  return std::nullopt;
}

}  // namespace pvx
