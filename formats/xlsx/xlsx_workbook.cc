#include "formats/xlsx/xlsx_workbook.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "formats/xlsx/zip_writer.h"

namespace pvx {
namespace {

// Four workers already make a workbook faster than the CSV of the same records.
constexpr std::size_t kMostWorkers = 4;

// For ConvertEachRecord: the records go to the sheets as they are read.
struct SheetRows {
  WorkbookSheets& sheets;
  int error() const { return sheets.error(); }
  int Flush() const { return sheets.error(); }
};

}  // namespace

XlsxOptions XlsxOptionsFor(int cpus) {
  return {.workers = std::min<std::size_t>(cpus > 1 ? static_cast<std::size_t>(cpus) - 1 : 0,
                                           kMostWorkers)};
}

ConvertResult ConvertXlsx(InputFile& in, OutputFile& out, std::uint32_t count, int code_page,
                          ProgressRow& progress, RecordsEnd end, const XlsxOptions& options) {
  BufferedWriter writer(out, kConvertBufferSize);
  ZipWriter zip(writer);
  // A stream's records are counted only at its end.
  const std::uint64_t sheets_listed =
      end == RecordsEnd::kAtCount ? SheetCount(count, options.rows_per_sheet) : 1;
  for (const WorkbookPart& part : LeadingParts(sheets_listed)) zip.AddStored(part.name, part.text);
  WorkbookSheets sheets(writer, zip, code_page, options, count);
  if (sheets.error() != 0) return {ConvertStatus::kWriteFailed, sheets.error()};
  SheetRows rows{sheets};
  const ConvertResult result = ConvertEachRecord(
      in, rows, count, progress, end,
      [&](ContactRecordBytes record, std::uint64_t number) { sheets.AddRecord(record, number); });
  if (result.status != ConvertStatus::kComplete) return result;
  if (sheets.Finish(result.records) != 0) return {ConvertStatus::kWriteFailed, sheets.error()};
  if (sheets.sheets() != sheets_listed) {
    for (const WorkbookPart& part : LeadingParts(sheets.sheets())) {
      if (part.lists_sheets) zip.ReplaceStored(part.name, part.text);
    }
  }
  zip.AddStored(kXlsxWorkbookPart, WorkbookXml(result.records, options.rows_per_sheet));
  zip.Finish();
  if (writer.Flush() != 0) return {ConvertStatus::kWriteFailed, writer.error()};
  return result;
}

}  // namespace pvx
