#include "formats/xlsx/sheet_deflater.h"

#include <isa-l/crc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

// The rows of the `count` records at `records`, the first of them the
// `first_number`-th, written at `at`; returns their end.
char* AppendRows(char* at, const std::uint8_t* records, std::size_t count,
                 std::uint64_t first_number, ContactText& text) {
  for (std::size_t i = 0; i < count; ++i) {
    text.Load(ContactRecordBytes(records + i * kRecordSize, kRecordSize));
    at = AppendSheetRow(at, first_number + i, text);
  }
  return at;
}

}  // namespace

PlainSheetDeflater::PlainSheetDeflater(BufferedWriter& writer, int code_page)
    : SheetDeflater(writer), text_(code_page), buffer_(new char[kBufferSize]) {
  error_ = text_.error() != 0 ? text_.error() : OpenStream(stream_, kPlainDeflateLevel);
  open_ = error_ == 0;
}

PlainSheetDeflater::~PlainSheetDeflater() {
  if (open_) deflateEnd(&stream_);
}

void PlainSheetDeflater::AddText(std::string_view text) {
  while (!text.empty()) {
    if (used_ == kBufferSize) Deflate(Z_NO_FLUSH);
    const std::size_t piece = std::min(kBufferSize - used_, text.size());
    std::memcpy(buffer_.get() + used_, text.data(), piece);
    used_ += piece;
    text.remove_prefix(piece);
  }
}

void PlainSheetDeflater::AddRecord(ContactRecordBytes record, std::uint64_t number) {
  if (kBufferSize - used_ < kMostSheetRowBytes) Deflate(Z_NO_FLUSH);
  char* const at = buffer_.get() + used_;
  used_ += static_cast<std::size_t>(AppendRows(at, record.data(), 1, number, text_) - at);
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

ChunkedSheetDeflater::ChunkedSheetDeflater(BufferedWriter& writer, int code_page,
                                           std::size_t chunk_records, std::size_t workers,
                                           std::size_t chunks)
    : SheetDeflater(writer),
      chunk_records_(chunk_records),
      deflated_capacity_(MostDeflatedChunkBytes(chunk_records * kMostSheetRowBytes)),
      ring_(chunks, /*spin_before_sleep=*/false) {
  for (std::size_t maker = 0; maker < std::max<std::size_t>(workers, 1); ++maker) {
    Maker& made = *makers_.emplace_back(std::make_unique<Maker>(code_page));
    if (made.text.error() != 0) {
      error_ = made.text.error();
      return;
    }
    made.xml.reset(new char[chunk_records * kMostSheetRowBytes]);
    isal_deflate_init(&made.z);
    made.level_buffer.reset(new std::uint8_t[ISAL_DEF_LVL1_DEFAULT]);
    made.z.level = kChunkDeflateLevel;
    made.z.level_buf = made.level_buffer.get();
    made.z.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    made.z.gzip_flag = IGZIP_DEFLATE;
    made.z.flush = SYNC_FLUSH;
  }
  for (Chunk& chunk : ring_.slots()) {
    chunk.records.reset(new std::uint8_t[chunk_records * kRecordSize]);
    chunk.deflated.reset(new std::uint8_t[deflated_capacity_]);
  }
  // The threads started take the chunks of those that could not be; without
  // any, the calling thread makes them, with the first maker.
  ring_.StartWorkers(workers,
                     [this](Chunk& chunk, std::size_t worker) { Make(*makers_[worker], chunk); });
}

void ChunkedSheetDeflater::AddText(std::string_view text) {
  if (Filling().record_count > 0) HandOver();
  // In pieces no longer than a row, which the chunks' room is made for.
  for (; !text.empty(); text.remove_prefix(Filling().text.size()), HandOver()) {
    Filling().text = text.substr(0, kMostSheetRowBytes);
  }
}

void ChunkedSheetDeflater::AddRecord(ContactRecordBytes record, std::uint64_t number) {
  Chunk& chunk = Filling();
  if (chunk.record_count == 0) chunk.first_number = number;
  std::memcpy(chunk.records.get() + chunk.record_count * kRecordSize, record.data(), kRecordSize);
  if (++chunk.record_count == chunk_records_) HandOver();
}

void ChunkedSheetDeflater::HandOver() {
  ring_.Filled();
  if (ring_.Full()) WriteOldest();
}

bool ChunkedSheetDeflater::WriteOldest() {
  Chunk* const chunk = ring_.AwaitProcessed();
  if (chunk == nullptr) return false;
  if (error_ == 0) error_ = chunk->error;
  if (error() == 0) {
    writer_.Append({chunk->deflated.get(), chunk->deflated_size});
    crc_ = static_cast<std::uint32_t>(
        crc32_combine(crc_, chunk->crc, static_cast<z_off_t>(chunk->size)));
    size_ += chunk->size;
    deflated_size_ += chunk->deflated_size;
  }
  chunk->text.clear();
  chunk->record_count = 0;
  ring_.Consumed();
  return true;
}

void ChunkedSheetDeflater::Make(Maker& maker, Chunk& chunk) const {
  const char* xml = chunk.text.data();
  chunk.size = chunk.text.size();
  if (chunk.record_count > 0) {
    xml = maker.xml.get();
    chunk.size =
        static_cast<std::size_t>(AppendRows(maker.xml.get(), chunk.records.get(),
                                            chunk.record_count, chunk.first_number, maker.text) -
                                 maker.xml.get());
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(xml);
  chunk.crc = crc32_gzip_refl(0, bytes, chunk.size);
  // Each chunk from a fresh stream: it needs none of the bytes before it.
  isal_deflate_reset(&maker.z);
  maker.z.next_in = const_cast<std::uint8_t*>(bytes);  // igzip does not write to it
  maker.z.avail_in = static_cast<std::uint32_t>(chunk.size);
  maker.z.next_out = chunk.deflated.get();
  maker.z.avail_out = static_cast<std::uint32_t>(deflated_capacity_);
  // The bound holds the whole chunk: one call takes it all and flushes, and room is left.
  const int status = isal_deflate(&maker.z);
  chunk.error = status == COMP_OK && maker.z.avail_in == 0 && maker.z.avail_out > 0 ? 0 : EIO;
  chunk.deflated_size = deflated_capacity_ - maker.z.avail_out;
}

int ChunkedSheetDeflater::Finish() {
  if (Filling().record_count > 0) HandOver();
  ring_.EndFilling();
  while (WriteOldest()) {
  }
  ring_.End();
  if (error() == 0) {
    writer_.Append(kEmptyLastBlock);
    deflated_size_ += sizeof kEmptyLastBlock;
  }
  return error();
}

}  // namespace pvx
