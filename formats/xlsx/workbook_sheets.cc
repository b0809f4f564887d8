#include "formats/xlsx/workbook_sheets.h"

#include <algorithm>
#include <cerrno>

namespace pvx {
namespace {

// Chunks in flight a worker: one deflated, one waiting to be.
constexpr std::size_t kChunksPerWorker = 2;

// A sheet is its head, a row for each record and its tail; the head, the
// tail, the parts of a workbook of one sheet, the parts written again for
// more sheets, every header and the directory take far less than
// kMostOtherBytes. Each further sheet adds less than kMostBytesPerSheet
// besides its XML: its local header, data descriptor and directory entry,
// and its lines in the content types, the relationships, the properties and
// the workbook part with its filter's name.
constexpr std::uint64_t kMostOtherBytes = 1 << 20;
constexpr std::uint64_t kMostBytesPerSheet = 1024;
// A ZIP archive without ZIP64 counts at most 65,535 parts.
constexpr std::uint64_t kMostSheets = 65535 - 16;

constexpr std::uint64_t MostSheetBytes(std::uint64_t records) {
  return kMostOtherBytes + records * kMostSheetRowBytes;
}

// Deflated, a chunk takes at most MostDeflatedChunkBytes() of its XML: a
// chunk holds a record at least, or a piece of the head or the tail; one
// stream takes less than its chunks would.
constexpr std::uint64_t MostDeflatedSheetBytes(std::uint64_t records) {
  const std::uint64_t xml = MostSheetBytes(records);
  const std::uint64_t chunks = records + kMostOtherBytes / kMostSheetRowBytes + 1;
  return xml + xml / 8 + xml / 64 + chunks * MostDeflatedChunkBytes(0);
}

constexpr std::uint64_t MostBytesBefore(std::uint64_t records, std::uint64_t sheet,
                                        std::uint64_t most_archive_bytes) {
  const std::uint64_t after = MostDeflatedSheetBytes(records) + kMostOtherBytes +
                              std::min(sheet, kMostSheets) * kMostBytesPerSheet;
  return most_archive_bytes > after ? most_archive_bytes - after : 0;
}

static_assert(MostSheetBytes(kSheetMostRecords) <= kZipMostSize,
              "a sheet of the most rows, each of the longest, has a 32-bit size");
static_assert(MostBytesBefore(kSheetMostRecords, 1, kZipMostSize) >= kMostOtherBytes,
              "a workbook of one sheet of the most rows, each of the longest, needs no ZIP64");

std::unique_ptr<SheetDeflater> SheetDeflaterFor(BufferedWriter& writer, int code_page,
                                                const XlsxOptions& options) {
  if (options.one_stream) return std::make_unique<PlainSheetDeflater>(writer, code_page);
  return std::make_unique<ChunkedSheetDeflater>(writer, code_page, options.chunk_records,
                                                options.workers,
                                                options.workers * kChunksPerWorker + 1);
}

}  // namespace

std::uint64_t MostBytesBeforeSheet(std::uint64_t records, std::uint64_t sheet,
                                   std::uint64_t most_archive_bytes) {
  return MostBytesBefore(records, sheet, most_archive_bytes);
}

WorkbookSheets::WorkbookSheets(BufferedWriter& writer, ZipWriter& zip, int code_page,
                               const XlsxOptions& options, std::uint64_t most_records)
    : writer_(writer),
      zip_(zip),
      code_page_(code_page),
      options_(options),
      most_records_(most_records) {
  Begin();
}

int WorkbookSheets::error() const {
  if (error_ != 0) return error_;
  return sheet_ != nullptr ? sheet_->error() : writer_.error();
}

void WorkbookSheets::Begin() {
  const std::uint64_t records =
      std::min<std::uint64_t>(options_.rows_per_sheet, most_records_ - records_before_);
  ++sheets_;
  if (sheets_ > kMostSheets ||
      zip_.written() > MostBytesBeforeSheet(records, sheets_, options_.most_archive_bytes)) {
    error_ = EFBIG;
    return;
  }
  zip_.BeginDeflated(SheetPartName(sheets_));
  sheet_ = SheetDeflaterFor(writer_, code_page_, options_);
  if (sheet_->error() == 0) sheet_->AddText(SheetHead(sheets_));
}

void WorkbookSheets::End(std::uint64_t records_on_sheet) {
  sheet_->AddText(SheetTail(records_on_sheet));
  if (sheet_->Finish() == 0) {
    zip_.EndDeflated(sheet_->crc(), sheet_->deflated_size(), sheet_->size());
  } else {
    error_ = sheet_->error();
  }
  // Before the next sheet's deflater is made: one at a time.
  sheet_.reset();
}

void WorkbookSheets::AddRecord(ContactRecordBytes record, std::uint64_t number) {
  if (error() != 0) return;
  if (number - records_before_ > options_.rows_per_sheet) {
    End(options_.rows_per_sheet);
    records_before_ += options_.rows_per_sheet;
    if (error() != 0) return;
    Begin();
    if (error() != 0) return;
  }
  sheet_->AddRecord(record, number - records_before_);
}

int WorkbookSheets::Finish(std::uint64_t records) {
  if (error() == 0) End(records - records_before_);
  return error();
}

}  // namespace pvx
