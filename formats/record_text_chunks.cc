#include "formats/record_text_chunks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/buffered_io.h"
#include "common/ordered_ring.h"

namespace pvx {
namespace {

// The room a chunk's text is given at first, a record's worth: far more
// than any record's text takes, so that it never grows, and touched only as
// far as the longest chunk's text.
constexpr std::size_t kTextRoomPerRecord = 2048;

// Reads from `in` into `out` until it is full, `in` ends or a read fails
// (`error`, else left as it is); returns the bytes read. Straight into the
// chunks: a copy from a reader's buffer would cost the reading thread as
// much again as the kernel's copy.
std::size_t ReadFully(InputFile& in, std::span<std::uint8_t> out, int& error) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ReadResult read = in.Read(out.subspan(filled));
    if (read.error != 0) error = read.error;
    if (read.error != 0 || read.count == 0) break;
    filled += read.count;
  }
  return filled;
}

// The chunks, read and written on the calling thread, and made into text on the workers.
class RecordTextChunks {
 public:
  // Writes to `writer` the text that `makers` (one a worker, at least one)
  // make of chunks of `chunk_records` records.
  RecordTextChunks(BufferedWriter& writer, std::vector<std::unique_ptr<RecordText>> makers,
                   std::size_t chunk_records);
  // The ring ends the threads, once each has made the chunk it holds.

  // Reads `count` records from `reader` and makes them into text, as
  // ConvertEachRecord() reads them: it ends, and fails, as that does.
  // `reader` reads from `in` what follows the records, once they are read.
  ConvertResult Convert(InputFile& in, BufferedReader& reader, std::uint32_t count,
                        ProgressRow& progress, RecordsEnd end);
  // Writes every chunk handed over, then flushes the writer; throws what a
  // worker threw. Returns error().
  int Flush();
  // Ends the workers; throws what one of them threw.
  void End() { ring_.End(); }
  // The writer's errno, or ENOMEM once a worker has failed (Flush() throws
  // its failure); 0 while there is none.
  int error() const { return writer_.error() != 0 ? writer_.error() : failed_ ? ENOMEM : 0; }

 private:
  struct Chunk {
    IoBuffer records;
    std::size_t record_count = 0;
    std::uint64_t first_number = 0;  // of its first record
    ChunkText text;
  };

  // Hands the chunk being filled to the workers, writing the oldest first
  // when the ring is full.
  void HandOver();
  // Waits for the oldest chunk not written yet and writes it; false when
  // every chunk handed over is written, or once a worker has failed.
  bool WriteOldest();
  void Make(RecordText& maker, Chunk& chunk) const;

  BufferedWriter& writer_;
  std::size_t chunk_records_;
  bool failed_ = false;  // a worker failed, and the ring stopped
  std::vector<std::unique_ptr<RecordText>> makers_;
  // After the makers, which its workers use.
  OrderedWorkerRing<Chunk> ring_;
};

RecordTextChunks::RecordTextChunks(BufferedWriter& writer,
                                   std::vector<std::unique_ptr<RecordText>> makers,
                                   std::size_t chunk_records)
    : writer_(writer),
      chunk_records_(chunk_records),
      makers_(std::move(makers)),
      // A chunk for each worker to make, as many made and waiting to be written, and
      // the one being filled.
      ring_(2 * makers_.size() + 1, /*spin_before_sleep=*/false) {
  for (Chunk& chunk : ring_.slots()) {
    chunk.records = NewIoBuffer(chunk_records * kRecordSize);
    chunk.text.Reserve(chunk_records * kTextRoomPerRecord);
  }
  ring_.StartWorkers(makers_.size(),
                     [this](Chunk& chunk, std::size_t worker) { Make(*makers_[worker], chunk); });
}

ConvertResult RecordTextChunks::Convert(InputFile& in, BufferedReader& reader, std::uint32_t count,
                                        ProgressRow& progress, RecordsEnd end) {
  int read_error = 0;
  std::uint64_t number = 0;  // of the last record read
  for (bool at_end = false; number < count && !at_end;) {
    // The records are read straight into the chunk, as many as it holds.
    Chunk& chunk = ring_.Filling();
    const std::size_t asked = std::min<std::uint64_t>(chunk_records_, count - number) * kRecordSize;
    const std::size_t filled = ReadFully(in, {chunk.records.get(), asked}, read_error);
    chunk.first_number = number + 1;
    chunk.record_count = filled / kRecordSize;
    for (std::size_t i = 0; i < chunk.record_count; ++i) progress.Show(++number);
    if (chunk.record_count > 0) HandOver();
    if (error() != 0) return {ConvertStatus::kWriteFailed, error()};
    if (filled < asked) {
      // The record that did not come whole, as ReadNextRecord() tells of it.
      const bool at_stream_end = read_error == 0 && end == RecordsEnd::kAtEndOfStream;
      if (!at_stream_end || filled % kRecordSize != 0) {
        return {at_stream_end ? ConvertStatus::kNotWholeRecords : ConvertStatus::kReadFailed,
                read_error};
      }
      at_end = true;
    }
  }
  return FinishConversion(reader, *this, number, count, end);
}

void RecordTextChunks::HandOver() {
  ring_.Filled();
  if (ring_.Full() && !WriteOldest()) failed_ = true;
}

bool RecordTextChunks::WriteOldest() {
  Chunk* const chunk = ring_.AwaitProcessed();
  if (chunk == nullptr) return false;
  AppendText(writer_, chunk->text.view());
  chunk->text.clear();
  chunk->record_count = 0;
  ring_.Consumed();
  return true;
}

void RecordTextChunks::Make(RecordText& maker, Chunk& chunk) const {
  for (std::size_t i = 0; i < chunk.record_count; ++i) {
    maker.Append(ContactRecordBytes(chunk.records.get() + i * kRecordSize, kRecordSize),
                 chunk.first_number + i, chunk.text);
  }
}

int RecordTextChunks::Flush() {
  ring_.EndFilling();
  while (!failed_ && WriteOldest()) {
  }
  ring_.End();
  return error() != 0 ? error() : writer_.Flush();
}

}  // namespace

void ChunkText::Grow(std::size_t more) {
  const std::size_t capacity = std::max(size_ + more, 2 * capacity_);
  std::unique_ptr<char[]> bytes(new char[capacity]);
  std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

TextOptions TextOptionsFor(int cpus) {
  return {.workers = std::min<std::size_t>(cpus > 1 ? static_cast<std::size_t>(cpus) - 1 : 0,
                                           kMostTextWorkers)};
}

ConvertResult ConvertTextInChunks(InputFile& in, OutputFile& out, std::uint32_t count,
                                  ProgressRow& progress, RecordsEnd end, const TextOptions& options,
                                  std::string_view header,
                                  const std::function<std::unique_ptr<RecordText>()>& new_text) {
  std::vector<std::unique_ptr<RecordText>> makers;
  for (std::size_t maker = 0; maker < std::max<std::size_t>(options.workers, 1); ++maker) {
    makers.push_back(new_text());
    if (const int error = makers.back()->error(); error != 0) {
      return {ConvertStatus::kWriteFailed, error};
    }
  }
  BufferedWriter writer(out, kConvertBufferSize);
  AppendText(writer, header);
  RecordTextChunks chunks(writer, std::move(makers), options.chunk_records);
  BufferedReader reader(in, kConvertBufferSize);
  const ConvertResult result = chunks.Convert(in, reader, count, progress, end);
  chunks.End();
  return result;
}

}  // namespace pvx
