// The sheets of a workbook, written one after the other into its archive as
// their records come: a deflated part each (sheet_deflater.h), the first
// begun at once, each further one when a record no longer fits on the one
// before. Memory stays the same whatever the count: one sheet's deflater at
// a time.
//
// No ZIP64: a sheet is begun only when the archive, with that sheet at its
// longest and every part that follows it, stays within the most bytes a
// 32-bit offset reaches; the first sheet always does.
#ifndef PVX_FORMATS_XLSX_WORKBOOK_SHEETS_H_
#define PVX_FORMATS_XLSX_WORKBOOK_SHEETS_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/buffered_io.h"
#include "common/contact_record.h"
#include "formats/xlsx/sheet_deflater.h"
#include "formats/xlsx/workbook_xml.h"
#include "formats/xlsx/zip_layout.h"
#include "formats/xlsx/zip_writer.h"

namespace pvx {

// How the sheets are laid out and deflated.
struct XlsxOptions {
  // In one stream by zlib (PlainSheetDeflater, the reference), or in chunks.
  bool one_stream = false;
  // The threads that make and deflate the chunks; with none, the calling thread does.
  std::size_t workers = 0;
  // The records of a chunk, at least 1.
  std::size_t chunk_records = 512;
  // The records of a sheet, from 1 to kSheetMostRecords: fewer only in tests.
  std::uint32_t rows_per_sheet = kSheetMostRecords;
  // The most bytes of the archive, at most kZipMostSize: fewer only in tests.
  std::uint64_t most_archive_bytes = kZipMostSize;
};

// The most bytes that the archive may hold before a sheet of `records`
// records at most is begun as its `sheet`-th: room is left for that sheet at
// its longest, and for every part after it.
std::uint64_t MostBytesBeforeSheet(std::uint64_t records, std::uint64_t sheet,
                                   std::uint64_t most_archive_bytes);

class WorkbookSheets {
 public:
  // Writes through `zip`, whose deflated bytes go to `writer`, the sheets of
  // at most `most_records` records, converting their text from `code_page`
  // (one of kCodePages); begins the first sheet.
  WorkbookSheets(BufferedWriter& writer, ZipWriter& zip, int code_page, const XlsxOptions& options,
                 std::uint64_t most_records);

  // Hands over the `number`-th record (from 1), beginning a sheet for it
  // when the one before is full.
  void AddRecord(ContactRecordBytes record, std::uint64_t number);
  // Ends the last sheet, once every one of the `records` records is handed
  // over. Returns error().
  int Finish(std::uint64_t records);

  // The errno of the first failure: the deflater's (SheetDeflater::error()),
  // or EFBIG where a sheet would take the archive past its most bytes.
  int error() const;
  // The sheets begun.
  std::uint64_t sheets() const { return sheets_; }

 private:
  void Begin();
  void End(std::uint64_t records_on_sheet);

  BufferedWriter& writer_;
  ZipWriter& zip_;
  int code_page_;
  XlsxOptions options_;
  std::uint64_t most_records_;
  std::unique_ptr<SheetDeflater> sheet_;
  std::uint64_t sheets_ = 0;
  std::uint64_t records_before_ = 0;  // on the sheets before the last begun
  int error_ = 0;
};

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_WORKBOOK_SHEETS_H_
