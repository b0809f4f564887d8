#include "exporter/sheet_deflater.h"

#include <isa-l/crc.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace pvx {
namespace {

// A raw deflate stream (no zlib header or trailer, as ZIP wants it) with
// zlib's default window and memory.
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;

// A deflate stream's empty last block: BFINAL set, fixed codes, the end code.
constexpr std::uint8_t kEmptyLastBlock[] = {0x03, 0x00};

int OpenStream(z_stream& stream, int level) {
  switch (
      deflateInit2(&stream, level, Z_DEFLATED, kRawWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY)) {
    case Z_OK:
      return 0;
    case Z_MEM_ERROR:
      return ENOMEM;
    default:
      return EINVAL;
  }
}

Bytef* BytesIn(char* xml) { return reinterpret_cast<Bytef*>(xml); }

}  // namespace

PlainSheetDeflater::PlainSheetDeflater(BufferedWriter& writer, std::size_t buffer_size)
    : SheetDeflater(writer), buffer_(new char[buffer_size]), capacity_(buffer_size) {
  error_ = OpenStream(stream_, kPlainDeflateLevel);
  open_ = error_ == 0;
}

PlainSheetDeflater::~PlainSheetDeflater() {
  if (open_) deflateEnd(&stream_);
}

std::span<char> PlainSheetDeflater::Room(std::size_t at_least) {
  if (capacity_ - used_ < at_least) Deflate(Z_NO_FLUSH);
  return {buffer_.get() + used_, capacity_ - used_};
}

void PlainSheetDeflater::Deflate(int flush) {
  if (error() != 0) {
    used_ = 0;
    return;
  }
  crc_ = static_cast<std::uint32_t>(crc32(crc_, BytesIn(buffer_.get()), static_cast<uInt>(used_)));
  size_ += used_;
  stream_.next_in = BytesIn(buffer_.get());
  stream_.avail_in = static_cast<uInt>(used_);
  // Deflated straight into the writer's buffer, until the input is taken (and, to
  // finish, the stream ended).
  for (int status = Z_OK; status == Z_OK;) {
    std::span<std::uint8_t> space = writer_.Space();
    if (space.empty()) {
      if (writer_.Flush() != 0) break;
      continue;
    }
    stream_.next_out = space.data();
    stream_.avail_out = static_cast<uInt>(space.size());
    status = deflate(&stream_, flush);
    if (status != Z_OK && status != Z_STREAM_END) error_ = EIO;
    const std::size_t made = space.size() - stream_.avail_out;
    writer_.Commit(made);
    deflated_size_ += made;
    if (flush != Z_FINISH && stream_.avail_in == 0 && stream_.avail_out > 0) break;
  }
  used_ = 0;
}

int PlainSheetDeflater::Finish() {
  Deflate(Z_FINISH);
  return error();
}

ChunkedSheetDeflater::ChunkedSheetDeflater(BufferedWriter& writer, std::size_t chunk_size,
                                           std::size_t workers, std::size_t chunks)
    : SheetDeflater(writer),
      chunk_size_(chunk_size),
      deflated_capacity_(MostDeflatedChunkBytes(chunk_size)),
      ring_(chunks),
      streams_(std::max<std::size_t>(workers, 1)) {
  for (Stream& stream : streams_) {
    isal_deflate_init(&stream.z);
    stream.level_buffer.reset(new std::uint8_t[ISAL_DEF_LVL1_DEFAULT]);
    stream.z.level = kChunkDeflateLevel;
    stream.z.level_buf = stream.level_buffer.get();
    stream.z.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    stream.z.gzip_flag = IGZIP_DEFLATE;
    stream.z.flush = SYNC_FLUSH;
  }
  for (Chunk& chunk : ring_) {
    chunk.xml.reset(new char[chunk_size]);
    chunk.deflated.reset(new std::uint8_t[deflated_capacity_]);
  }
  threads_.reserve(workers);
  for (std::size_t worker = 0; worker < workers; ++worker) {
    try {
      threads_.emplace_back([this, worker] { Work(streams_[worker]); });
    } catch (const std::system_error&) {
      break;  // the threads started take its chunks; without any, the calling thread
    }
  }
}

ChunkedSheetDeflater::~ChunkedSheetDeflater() { Stop(); }

void ChunkedSheetDeflater::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  handed_over_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

std::span<char> ChunkedSheetDeflater::Room(std::size_t at_least) {
  if (chunk_size_ - Filling().size < at_least) HandOver();
  return {Filling().xml.get() + Filling().size, chunk_size_ - Filling().size};
}

void ChunkedSheetDeflater::Commit(std::size_t count) { Filling().size += count; }

void ChunkedSheetDeflater::HandOver() {
  if (threads_.empty()) {
    DeflateChunk(streams_.front(), Filling());
    Filling().done = true;
  } else {
    {
      std::lock_guard lock(mutex_);
      handed_ = filling_ + 1;
    }
    handed_over_.notify_one();
  }
  ++filling_;
  if (filling_ - written_ == ring_.size()) WriteOldest();
}

void ChunkedSheetDeflater::WriteOldest() {
  Chunk& chunk = ring_[written_ % ring_.size()];
  {
    std::unique_lock lock(mutex_);
    deflated_.wait(lock, [&] { return chunk.done; });
  }
  if (error_ == 0) error_ = chunk.error;
  if (error() == 0) {
    writer_.Append({chunk.deflated.get(), chunk.deflated_size});
    crc_ = static_cast<std::uint32_t>(
        crc32_combine(crc_, chunk.crc, static_cast<z_off_t>(chunk.size)));
    size_ += chunk.size;
    deflated_size_ += chunk.deflated_size;
  }
  chunk.size = 0;
  chunk.done = false;  // no worker holds it
  ++written_;
}

void ChunkedSheetDeflater::Work(Stream& stream) {
  for (;;) {
    std::unique_lock lock(mutex_);
    handed_over_.wait(lock, [&] { return taken_ < handed_ || stopping_; });
    if (taken_ == handed_) return;
    Chunk& chunk = ring_[taken_++ % ring_.size()];
    lock.unlock();
    DeflateChunk(stream, chunk);
    lock.lock();
    chunk.done = true;
    lock.unlock();
    deflated_.notify_one();
  }
}

void ChunkedSheetDeflater::DeflateChunk(Stream& stream, Chunk& chunk) const {
  const auto* xml = reinterpret_cast<const std::uint8_t*>(chunk.xml.get());
  chunk.crc = crc32_gzip_refl(0, xml, chunk.size);
  // Each chunk from a fresh stream: it needs none of the bytes before it.
  isal_deflate_reset(&stream.z);
  stream.z.next_in = const_cast<std::uint8_t*>(xml);  // igzip does not write to it
  stream.z.avail_in = static_cast<std::uint32_t>(chunk.size);
  stream.z.next_out = chunk.deflated.get();
  stream.z.avail_out = static_cast<std::uint32_t>(deflated_capacity_);
  // The bound holds the whole chunk: one call takes it all and flushes, and room is left.
  const int status = isal_deflate(&stream.z);
  chunk.error = status == COMP_OK && stream.z.avail_in == 0 && stream.z.avail_out > 0 ? 0 : EIO;
  chunk.deflated_size = deflated_capacity_ - stream.z.avail_out;
}

int ChunkedSheetDeflater::Finish() {
  if (Filling().size > 0) HandOver();
  while (written_ < filling_) WriteOldest();
  Stop();
  if (error() == 0) {
    writer_.Append(kEmptyLastBlock);
    deflated_size_ += sizeof kEmptyLastBlock;
  }
  return error();
}

}  // namespace pvx
