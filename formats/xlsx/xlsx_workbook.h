// The contact records of a whole file as an Office Open XML workbook
// (.xlsx): the parts of workbook_xml.h in a ZIP archive (zip_writer.h),
// written front to back in one pass, the sheet deflated as it is made
// (sheet_deflater.h). Memory stays the same whatever the count, and no
// file but the one written is touched.
#ifndef PVX_FORMATS_XLSX_XLSX_WORKBOOK_H_
#define PVX_FORMATS_XLSX_XLSX_WORKBOOK_H_

#include <cstddef>
#include <cstdint>

#include "common/console.h"
#include "common/input_output.h"
#include "formats/record_conversion.h"
#include "formats/xlsx/workbook_xml.h"

namespace pvx {

// How the sheet is deflated.
struct XlsxOptions {
  // In one stream by zlib (PlainSheetDeflater, the reference), or in chunks.
  bool one_stream = false;
  // The threads that make and deflate the chunks; with none, the calling thread does.
  std::size_t workers = 0;
  // The records of a chunk, at least 1.
  std::size_t chunk_records = 512;
};

// The options for a run on `cpus` CPUs: a worker for each but the one that
// reads the records, at most 4, or none on one CPU.
XlsxOptions XlsxOptionsFor(int cpus);

// Reads `count` contact records from `in`, whose text is in `code_page` (one
// of kCodePages), and writes the workbook to `out`, from its start. Each
// record's number is shown on `progress` once it has been read. `count`
// must be at most kXlsxMostRecords; `end` is as for ConvertTable. Fails as
// ConvertTable does, and with a write failure when the system cannot
// convert from the code page or zlib has no memory (ENOMEM).
ConvertResult ConvertXlsx(InputFile& in, OutputFile& out, std::uint32_t count, int code_page,
                          ProgressRow& progress, RecordsEnd end, const XlsxOptions& options);

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_XLSX_WORKBOOK_H_
