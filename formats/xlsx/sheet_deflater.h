// The sheet of a workbook made from its records and deflated into the
// archive as they come, in two ways that give the same bytes once inflated:
// - PlainSheetDeflater, the reference: the rows made on the calling thread
//   and deflated by zlib in one stream;
// - ChunkedSheetDeflater: the records gathered in chunks, each made into its
//   rows and deflated by ISA-L's igzip (several times as fast as zlib) on a
//   worker thread on its own: a raw deflate that ends in a sync flush, on a
//   byte boundary, so that the chunks written one after the other in their
//   order, and an empty last block, are one deflate stream; each chunk's
//   CRC-32 joined to the others' with crc32_combine. A ring of chunks,
//   allocated once, holds the memory to the same size whatever the sheet's.
//   Without workers the chunks are made on the calling thread.
// The sheet's text before and after the rows is handed over as it is. The
// deflated bytes go to a BufferedWriter, on the calling thread.
#ifndef PVX_FORMATS_XLSX_SHEET_DEFLATER_H_
#define PVX_FORMATS_XLSX_SHEET_DEFLATER_H_

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/buffered_io.h"
#include "common/contact_record.h"
#include "common/ordered_ring.h"
#include "formats/contact_text.h"
#include "formats/xlsx/workbook_xml.h"

namespace pvx {

// The fastest level of each, zlib's and igzip's: the sheet's XML, the same
// tags over and over, deflates to about an eighth at it (docs/decisions.md
// has the measurements).
inline constexpr int kPlainDeflateLevel = 1;
inline constexpr int kChunkDeflateLevel = 1;

// The most a chunk of `size` bytes of XML takes deflated: zlib's bound for
// any parameters (an eighth and a sixty-fourth more), and room for a block's
// header and the sync flush.
constexpr std::size_t MostDeflatedChunkBytes(std::size_t size) {
  return size + size / 8 + size / 64 + ISAL_DEF_MAX_HDR_SIZE + 64;
}

// What both deflaters do.
class SheetDeflater {
 public:
  virtual ~SheetDeflater() = default;

  // Hands over the sheet's text before or after its rows.
  virtual void AddText(std::string_view text) = 0;
  // Hands over the record whose row is the `number`-th (from 1) after the
  // column names'.
  virtual void AddRecord(ContactRecordBytes record, std::uint64_t number) = 0;
  // Deflates the rest and ends the stream, all of it handed to the writer.
  // Returns error().
  virtual int Finish() = 0;

  // The errno of the first failure, the writer's, the conversion's from the
  // code page (ContactText) or the deflater's (ENOMEM where zlib had no
  // memory); 0 while there is none.
  int error() const { return error_ != 0 ? error_ : writer_.error(); }
  // Once finished: the CRC-32 of the XML, its size, and the size of the
  // deflated bytes written.
  std::uint32_t crc() const { return crc_; }
  std::uint64_t size() const { return size_; }
  std::uint64_t deflated_size() const { return deflated_size_; }

 protected:
  explicit SheetDeflater(BufferedWriter& writer) : writer_(writer) {}

  BufferedWriter& writer_;
  int error_ = 0;
  std::uint32_t crc_ = 0;
  std::uint64_t size_ = 0;
  std::uint64_t deflated_size_ = 0;
};

class PlainSheetDeflater final : public SheetDeflater {
 public:
  // Converts the records' text from `code_page` (one of kCodePages).
  PlainSheetDeflater(BufferedWriter& writer, int code_page);
  ~PlainSheetDeflater() override;

  void AddText(std::string_view text) override;
  void AddRecord(ContactRecordBytes record, std::uint64_t number) override;
  int Finish() override;

 private:
  static constexpr std::size_t kBufferSize = 128 * 1024;
  static_assert(kBufferSize >= kMostSheetRowBytes);

  // Deflates the XML gathered, with `flush`.
  void Deflate(int flush);

  ContactText text_;
  z_stream stream_{};
  bool open_ = false;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

class ChunkedSheetDeflater final : public SheetDeflater {
 public:
  // Converts the records' text from `code_page` (one of kCodePages), in
  // chunks of `chunk_records` records (at least 1) on `workers` threads,
  // through a ring of `chunks` of them (more than `workers`). Where a thread
  // cannot be started, its chunks are made by the others, or on the calling
  // thread when none could (as with no workers).
  ChunkedSheetDeflater(BufferedWriter& writer, int code_page, std::size_t chunk_records,
                       std::size_t workers, std::size_t chunks);
  // The ring ends the threads, once each has made the chunk it holds.

  void AddText(std::string_view text) override;
  void AddRecord(ContactRecordBytes record, std::uint64_t number) override;
  int Finish() override;

 private:
  // The sheet's text, or records, in flight.
  struct Chunk {
    std::string text;
    std::unique_ptr<std::uint8_t[]> records;
    std::size_t record_count = 0;
    std::uint64_t first_number = 0;  // of its first record
    std::unique_ptr<std::uint8_t[]> deflated;
    std::size_t size = 0;  // of its XML
    std::size_t deflated_size = 0;
    std::uint32_t crc = 0;
    int error = 0;
  };
  // What a worker makes a chunk with: the records' text, room for the XML of
  // a chunk's rows, and a deflate stream of igzip's with the memory its
  // level needs.
  struct Maker {
    explicit Maker(int code_page) : text(code_page) {}
    ContactText text;
    std::unique_ptr<char[]> xml;
    isal_zstream z;
    std::unique_ptr<std::uint8_t[]> level_buffer;
  };

  // The calling thread fills the chunks and writes them: one is always free.
  Chunk& Filling() { return ring_.Filling(); }
  // Hands the chunk being filled to the workers and takes the next one,
  // writing the oldest first when the ring is full.
  void HandOver();
  // Waits for the oldest chunk not written yet and writes it; false when
  // every chunk handed over is written.
  bool WriteOldest();
  void Make(Maker& maker, Chunk& chunk) const;

  std::size_t chunk_records_;
  std::size_t deflated_capacity_;
  std::vector<std::unique_ptr<Maker>> makers_;  // one a worker, or one for the calling thread
  // After the makers, which its workers use.
  OrderedWorkerRing<Chunk> ring_;
};

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_SHEET_DEFLATER_H_
