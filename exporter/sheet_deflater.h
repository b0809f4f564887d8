// The sheet's XML deflated into the workbook as it is made, in two ways
// that give the same bytes once inflated:
// - PlainSheetDeflater, the reference: one deflate stream made by zlib on the
//   calling thread;
// - ChunkedSheetDeflater: the XML cut into chunks, each deflated by ISA-L's
//   igzip (several times as fast as zlib) on a worker thread on its own, a
//   raw deflate that ends in a sync flush, on a byte boundary, so that the
//   chunks written one after the other in their order, and an empty last
//   block, are one deflate stream; each chunk's CRC-32 joined to the others'
//   with crc32_combine. A ring of chunks, allocated once, holds the memory
//   to the same size whatever the sheet's. Without workers the chunks are
//   deflated on the calling thread.
// The deflated bytes go to a BufferedWriter, on the calling thread.
#ifndef PVX_EXPORTER_SHEET_DEFLATER_H_
#define PVX_EXPORTER_SHEET_DEFLATER_H_

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "common/buffered_io.h"

namespace pvx {

// The fastest level of each, zlib's and igzip's: the sheet's XML, the same
// tags over and over, deflates to about an eighth at it (docs/decisions.md
// has the measurements).
inline constexpr int kPlainDeflateLevel = 1;
inline constexpr int kChunkDeflateLevel = 1;

// The most a chunk of `size` bytes takes deflated: zlib's bound for any
// parameters (an eighth and a sixty-fourth more), and room for a block's
// header and the sync flush.
constexpr std::size_t MostDeflatedChunkBytes(std::size_t size) {
  return size + size / 8 + size / 64 + ISAL_DEF_MAX_HDR_SIZE + 64;
}

// What both deflaters do; the XML is handed over in place.
class SheetDeflater {
 public:
  virtual ~SheetDeflater() = default;

  // The room after the XML given so far: at least `at_least` bytes, which
  // must be at most the buffer's or chunk's size the deflater was given.
  virtual std::span<char> Room(std::size_t at_least) = 0;
  // Takes the first `count` bytes of the last Room() as given.
  virtual void Commit(std::size_t count) = 0;
  // Deflates the rest and ends the stream, all of it handed to the writer.
  // Returns error().
  virtual int Finish() = 0;

  // The errno of the first failure, the writer's or the deflater's
  // (ENOMEM where zlib had no memory); 0 while there is none.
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
  // Gathers the XML in a buffer of `buffer_size` bytes.
  PlainSheetDeflater(BufferedWriter& writer, std::size_t buffer_size);
  ~PlainSheetDeflater() override;

  std::span<char> Room(std::size_t at_least) override;
  void Commit(std::size_t count) override { used_ += count; }
  int Finish() override;

 private:
  // Deflates the XML gathered, with `flush`.
  void Deflate(int flush);

  z_stream stream_{};
  bool open_ = false;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

class ChunkedSheetDeflater final : public SheetDeflater {
 public:
  // Deflates chunks of `chunk_size` bytes on `workers` threads, through a
  // ring of `chunks` of them (more than `workers`). Where a thread cannot be
  // started, its chunks are deflated by the others, or on the calling thread
  // when none could (as with no workers).
  ChunkedSheetDeflater(BufferedWriter& writer, std::size_t chunk_size, std::size_t workers,
                       std::size_t chunks);
  // Ends the threads, once they have deflated what they were handed.
  ~ChunkedSheetDeflater() override;

  std::span<char> Room(std::size_t at_least) override;
  void Commit(std::size_t count) override;
  int Finish() override;

 private:
  struct Chunk {
    std::unique_ptr<char[]> xml;
    std::size_t size = 0;
    std::unique_ptr<std::uint8_t[]> deflated;
    std::size_t deflated_size = 0;
    std::uint32_t crc = 0;
    int error = 0;
    bool done = false;  // deflated; under mutex_
  };
  // A deflate stream of igzip's and the memory its level needs.
  struct Stream {
    isal_zstream z;
    std::unique_ptr<std::uint8_t[]> level_buffer;
  };

  Chunk& Filling() { return ring_[filling_ % ring_.size()]; }
  // Hands the chunk being filled to the workers and takes the next one,
  // writing the oldest first when the ring is full.
  void HandOver();
  // Waits for the oldest chunk not written yet and writes it.
  void WriteOldest();
  void Work(Stream& stream);
  void DeflateChunk(Stream& stream, Chunk& chunk) const;
  void Stop();

  std::size_t chunk_size_;
  std::size_t deflated_capacity_ = 0;
  std::vector<Chunk> ring_;
  std::vector<Stream> streams_;  // one a worker, or one for the calling thread
  std::vector<std::thread> threads_;
  std::uint64_t filling_ = 0;  // the chunk being filled, counted from 0
  std::uint64_t written_ = 0;  // the chunks written

  std::mutex mutex_;
  std::condition_variable handed_over_;  // to the workers
  std::condition_variable deflated_;     // to the calling thread
  std::uint64_t handed_ = 0;             // the chunks handed to the workers
  std::uint64_t taken_ = 0;              // the chunks a worker took
  bool stopping_ = false;
};

}  // namespace pvx

#endif  // PVX_EXPORTER_SHEET_DEFLATER_H_
