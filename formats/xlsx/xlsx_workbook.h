// The contact records of a whole file as an Office Open XML workbook
// (.xlsx): the parts of workbook_xml.h in a ZIP archive (zip_writer.h),
// written front to back in one pass, the sheets deflated as they are made
// (workbook_sheets.h). Memory stays the same whatever the count, and no
// file but the one written is touched.
#ifndef PVX_FORMATS_XLSX_XLSX_WORKBOOK_H_
#define PVX_FORMATS_XLSX_XLSX_WORKBOOK_H_

#include <cstdint>

#include "common/console.h"
#include "common/input_output.h"
#include "formats/record_conversion.h"
#include "formats/xlsx/workbook_sheets.h"

namespace pvx {

// The options for a run on `cpus` CPUs: a worker for each but the one that
// reads the records, at most 4, or none on one CPU.
XlsxOptions XlsxOptionsFor(int cpus);

// Reads `count` contact records from `in`, whose text is in `code_page` (one
// of kCodePages), and writes the workbook to `out`, from its start: as many
// sheets as the records fill at options.rows_per_sheet a sheet. Each
// record's number is shown on `progress` once it has been read. `end` is as
// for ConvertTable; a stream's parts that list the sheets are written for
// one sheet in front of them, and again after them where the stream fills
// more. Fails as ConvertTable does, and with a write failure when the
// system cannot convert from the code page, zlib has no memory (ENOMEM) or
// the archive would pass 4 GiB (EFBIG).
ConvertResult ConvertXlsx(InputFile& in, OutputFile& out, std::uint32_t count, int code_page,
                          ProgressRow& progress, RecordsEnd end, const XlsxOptions& options);

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_XLSX_WORKBOOK_H_
