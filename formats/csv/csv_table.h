// The contact records of a whole file as a CSV table (RFC 4180) in UTF-8:
// a first row of the table's eleven column names (kContactColumns), then one row
// per record in file order, each field as ContactText gives it. A field that
// holds a comma, a double quote, a CR or an LF is put in double quotes, with
// each double quote in it doubled. Every row ends in CR LF.
#ifndef PVX_FORMATS_CSV_CSV_TABLE_H_
#define PVX_FORMATS_CSV_CSV_TABLE_H_

#include <cstdint>
#include <string>

#include "common/console.h"
#include "common/input_output.h"
#include "formats/contact_columns.h"
#include "formats/record_conversion.h"
#include "formats/record_text_chunks.h"

namespace pvx {

// The first row without its line end: the column names of kContactColumns,
// parted by commas.
std::string CsvColumnNames();
// The first row, its CR LF included.
std::string CsvHeaderRow();

// Reads `count` contact records from `in`, whose text is in `code_page` (one
// of kCodePages), and writes the table to `out`. Each record's number is
// shown on `progress` once it has been read. Fails as ConvertTable does, and
// with a write failure when the system cannot convert from the code page;
// `end` is as for ConvertTable. Made on the calling thread, record after
// record: the reference.
ConvertResult ConvertCsv(InputFile& in, OutputFile& out, std::uint32_t count, int code_page,
                         ProgressRow& progress, RecordsEnd end = RecordsEnd::kAtCount);
// The same bytes, made on `options.workers` threads (ConvertTextInChunks), or
// as above without any.
ConvertResult ConvertCsvInChunks(InputFile& in, OutputFile& out, std::uint32_t count, int code_page,
                                 ProgressRow& progress, RecordsEnd end, const TextOptions& options);

}  // namespace pvx

#endif  // PVX_FORMATS_CSV_CSV_TABLE_H_
