// The dBASE III table's writer: contact records in, a table out.
#ifndef PVX_FORMATS_DBF_DBF_WRITER_H_
#define PVX_FORMATS_DBF_DBF_WRITER_H_

#include <cstdint>

#include "common/console.h"
#include "common/input_output.h"
#include "formats/dbf/dbf_table.h"
#include "formats/record_conversion.h"

namespace pvx {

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

}  // namespace pvx

#endif  // PVX_FORMATS_DBF_DBF_WRITER_H_
