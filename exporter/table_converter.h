// The conversion itself: contact records in, a dBASE III table out.
#ifndef PVX_EXPORTER_TABLE_CONVERTER_H_
#define PVX_EXPORTER_TABLE_CONVERTER_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/buffered_io.h"
#include "common/console.h"
#include "common/input_output.h"
#include "exporter/dbf_table.h"

namespace pvx {

enum class ConvertStatus {
  kComplete,
  kReadFailed,       // the contact records failed or ended before `count` of them were read
  kWriteFailed,      // the table could not be written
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

// The size of each of the conversion's two buffers, allocated once per run.
inline constexpr std::size_t kConvertBufferSize = 256 * 1024;

// Reads `count` contact records from `in` and writes the table to `out`: the
// header stamped with `date`, `count` and `language_driver` (StampHeader;
// `date` must fit the header), then one table record per contact
// record. Each record's number is shown on `progress` once it has been read.
// Stops at the first failed or short read and at the first failed write; on
// success everything has been passed on to `out`. Bytes after the `count`-th
// record are not read. Memory stays the same whatever the count.
// With RecordsEnd::kAtEndOfStream the records are those up to the end of
// `in`, at most `count`; the header still says `count`, for the caller to
// set the number converted once it is known.
ConvertResult ConvertTable(InputFile& in, OutputFile& out, std::uint32_t count, const DbfDate& date,
                           ProgressRow& progress,
                           std::uint8_t language_driver = kDbfNoLanguageDriver,
                           RecordsEnd end = RecordsEnd::kAtCount);

// How reading `number` of at most `count` records from `reader` failed at
// their end: a stream that goes on past `count` records, or fails there;
// nullopt when the records ended as they should.
std::optional<ConvertResult> RecordsEndFailure(BufferedReader& reader, std::uint64_t number,
                                               std::uint32_t count, RecordsEnd end);

// The end of a conversion that has read and converted `number` of at most
// `count` records from `reader` into `writer`: RecordsEndFailure(), or a
// failed flush of `writer`; otherwise it is complete with `number` records.
ConvertResult FinishConversion(BufferedReader& reader, BufferedWriter& writer, std::uint64_t number,
                               std::uint32_t count, RecordsEnd end);

}  // namespace pvx

#endif  // PVX_EXPORTER_TABLE_CONVERTER_H_
