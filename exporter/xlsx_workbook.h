// The contact records of a whole file as an Office Open XML workbook (.xlsx),
// written by libxlsxwriter: one sheet, whose first row holds the table's
// eleven column names (kDbfFields) in bold, frozen and with a filter over
// the rows, then one row per record in file order. Every cell is a text
// cell holding the field as ContactText gives it, so that ZIP codes and
// telephone numbers keep their digits as written; a blank field is an empty
// cell. Each column is as wide as its field.
//
// libxlsxwriter opens the workbook by its name, and keeps the sheet's rows,
// uncompressed, in temporary files of its own (in $TMPDIR, or /tmp), each
// removed from its folder right after it is created: memory stays the same
// whatever the count, and nothing is left behind but by a kill in that
// moment.
#ifndef PVX_EXPORTER_XLSX_WORKBOOK_H_
#define PVX_EXPORTER_XLSX_WORKBOOK_H_

#include <cstdint>

#include "common/console.h"
#include "common/input_output.h"
#include "common/posix_file.h"
#include "exporter/table_converter.h"

namespace pvx {

// A sheet holds at most 1,048,576 rows; the first is the column names'.
inline constexpr std::uint32_t kXlsxMostRecords = 1048576 - 1;

// Reads `count` contact records from `in`, whose text is in `code_page` (one
// of kDbfCodePages), and writes the workbook over the file open as `out`
// (through /proc/self/fd, from its start). Each record's number is shown on
// `progress` once it has been read. `count` must be at most
// kXlsxMostRecords; `end` is as for ConvertTable. Fails as ConvertTable
// does, and with a write failure when the system cannot convert from the
// code page or libxlsxwriter cannot write the workbook (errno as it left
// it, or EIO).
ConvertResult ConvertXlsx(InputFile& in, const PosixFile& out, std::uint32_t count, int code_page,
                          ProgressRow& progress, RecordsEnd end = RecordsEnd::kAtCount);

}  // namespace pvx

#endif  // PVX_EXPORTER_XLSX_WORKBOOK_H_
