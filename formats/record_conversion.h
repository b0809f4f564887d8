// What every format's writer shares: how a conversion of contact records
// ends, where the records end, the size of its buffers, and the loop over a
// whole file's records.
#ifndef PVX_FORMATS_RECORD_CONVERSION_H_
#define PVX_FORMATS_RECORD_CONVERSION_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/buffered_io.h"
#include "common/console.h"
#include "common/contact_record.h"
#include "common/input_output.h"

namespace pvx {

enum class ConvertStatus {
  kComplete,
  kReadFailed,       // the contact records failed or ended before `count` of them were read
  kWriteFailed,      // the output could not be written
  kNotWholeRecords,  // a stream ended inside a record
  kTooManyRecords,   // a stream held more than `count` records
};

struct ConvertResult {
  ConvertStatus status = ConvertStatus::kComplete;
  int error = 0;              // errno of the failure; 0 for a contact record file that ended early
  std::uint32_t records = 0;  // the records converted
};

// Where the contact records end: after the `count` measured before, or at the
// end of a stream, which can be measured only by reading it.
enum class RecordsEnd { kAtCount, kAtEndOfStream };

// The size of each of a conversion's two buffers, allocated once per run.
inline constexpr std::size_t kConvertBufferSize = 256 * 1024;

// Reads the next record from `reader` into `record`. Returns nullopt when it
// was read whole, or when a stream (`end` kAtEndOfStream) ended in front of
// it, which leaves `record` untouched and `*at_end` true; otherwise how
// the conversion failed: a stream that ends inside the record, a failed read,
// or a file that ends before its count.
std::optional<ConvertResult> ReadNextRecord(BufferedReader& reader, ContactRecord& record,
                                            RecordsEnd end, bool* at_end);

// How reading `number` of at most `count` records from `reader` failed at
// their end: a stream that goes on past `count` records, or fails there;
// nullopt when the records ended as they should.
std::optional<ConvertResult> RecordsEndFailure(BufferedReader& reader, std::uint64_t number,
                                               std::uint32_t count, RecordsEnd end);

// The end of a conversion that has read and converted `number` of at most
// `count` records from `reader` into `writer` (a BufferedWriter, or anything
// with its error() and Flush()): RecordsEndFailure(), or a failed flush of
// `writer`; otherwise it is complete with `number` records.
template <typename Writer>
ConvertResult FinishConversion(BufferedReader& reader, Writer& writer, std::uint64_t number,
                               std::uint32_t count, RecordsEnd end) {
  if (const std::optional<ConvertResult> failed = RecordsEndFailure(reader, number, count, end)) {
    return *failed;
  }
  if (writer.Flush() != 0) return {ConvertStatus::kWriteFailed, writer.error()};
  return {ConvertStatus::kComplete, 0, static_cast<std::uint32_t>(number)};
}

// Reads `count` contact records from `in` and hands each, with its number
// counted from 1, to `write_record`, which writes its output to `writer` (a
// BufferedWriter, or anything with its error() and Flush()); the number is
// shown on `progress` once the record has been read. Stops at the first
// failed or short read and at the first failed write, and flushes `writer`
// at the end. With RecordsEnd::kAtEndOfStream the records are those up to
// the end of `in`, at most `count`. Memory stays the same whatever the count.
template <typename Writer, typename WriteRecord>
ConvertResult ConvertEachRecord(InputFile& in, Writer& writer, std::uint32_t count,
                                ProgressRow& progress, RecordsEnd end, WriteRecord write_record) {
  BufferedReader reader(in, kConvertBufferSize);
  ContactRecord record;
  std::uint64_t number = 0;  // of the last record read
  while (number < count) {
    bool at_end = false;
    if (const std::optional<ConvertResult> failed = ReadNextRecord(reader, record, end, &at_end)) {
      return *failed;
    }
    if (at_end) break;
    progress.Show(++number);
    write_record(record, number);
    if (writer.error() != 0) return {ConvertStatus::kWriteFailed, writer.error()};
  }
  return FinishConversion(reader, writer, number, count, end);
}

}  // namespace pvx

#endif  // PVX_FORMATS_RECORD_CONVERSION_H_
