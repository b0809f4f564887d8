#include "formats/xlsx/xlsx_workbook.h"

#include <algorithm>
#include <memory>

#include "formats/xlsx/sheet_deflater.h"
#include "formats/xlsx/zip_layout.h"
#include "formats/xlsx/zip_writer.h"

namespace pvx {
namespace {

// Four workers already make a workbook faster than the CSV of the same records.
constexpr std::size_t kMostWorkers = 4;
// Chunks in flight a worker: one deflated, one waiting to be.
constexpr std::size_t kChunksPerWorker = 2;

// No ZIP64: the archive stays below 4 GiB. The sheet is its head, a row for
// each record and its tail; the head, the tail, the other parts and every
// header and the directory take far less than kMostOtherBytes. Deflated, a
// chunk takes at most MostDeflatedChunkBytes() of its XML: a chunk holds a
// record at least, or a piece of the head or the tail; one stream takes
// less than its chunks would.
constexpr std::uint64_t kMostOtherBytes = 1 << 20;
constexpr std::uint64_t kMostSheetBytes =
    kMostOtherBytes + std::uint64_t{kXlsxMostRecords} * kMostSheetRowBytes;
constexpr std::uint64_t kMostChunks = kXlsxMostRecords + kMostOtherBytes / kMostSheetRowBytes + 1;
constexpr std::uint64_t kMostDeflatedSheetBytes = kMostSheetBytes + kMostSheetBytes / 8 +
                                                  kMostSheetBytes / 64 +
                                                  kMostChunks * MostDeflatedChunkBytes(0);
static_assert(kMostDeflatedSheetBytes + kMostOtherBytes <= kZipMostSize &&
                  kMostSheetBytes <= kZipMostSize,
              "a sheet of the most rows, each of the longest, needs no ZIP64");

std::unique_ptr<SheetDeflater> SheetDeflaterFor(BufferedWriter& writer, int code_page,
                                                const XlsxOptions& options) {
  if (options.one_stream) return std::make_unique<PlainSheetDeflater>(writer, code_page);
  return std::make_unique<ChunkedSheetDeflater>(writer, code_page, options.chunk_records,
                                                options.workers,
                                                options.workers * kChunksPerWorker + 1);
}

// For ConvertEachRecord: the records go to the sheet as they are read.
struct SheetRows {
  SheetDeflater& sheet;
  int error() const { return sheet.error(); }
  int Flush() const { return sheet.error(); }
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
  for (const FixedPart& part : kFixedParts) zip.AddStored(part.name, part.text);
  zip.BeginDeflated(kSheetPart);
  const std::unique_ptr<SheetDeflater> sheet = SheetDeflaterFor(writer, code_page, options);
  if (sheet->error() != 0) return {ConvertStatus::kWriteFailed, sheet->error()};
  sheet->AddText(SheetHead());
  SheetRows rows{*sheet};
  const ConvertResult result = ConvertEachRecord(
      in, rows, count, progress, end,
      [&](ContactRecordBytes record, std::uint64_t number) { sheet->AddRecord(record, number); });
  if (result.status != ConvertStatus::kComplete) return result;
  sheet->AddText(SheetTail(result.records));
  if (sheet->Finish() != 0) return {ConvertStatus::kWriteFailed, sheet->error()};
  zip.EndDeflated(sheet->crc(), sheet->deflated_size(), sheet->size());
  zip.AddStored(kXlsxWorkbookPart, WorkbookXml(result.records));
  zip.Finish();
  if (writer.Flush() != 0) return {ConvertStatus::kWriteFailed, writer.error()};
  return result;
}

}  // namespace pvx
