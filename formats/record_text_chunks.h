// The text formats' records made into text on several threads: the records
// read are gathered in chunks, a worker makes each chunk's text, and the
// calling thread writes the chunks' text in their order, so that the bytes
// are those that one thread making each record's text in turn writes. A
// ring of chunks, allocated once, holds the memory to the same size whatever
// the count.
#ifndef PVX_FORMATS_RECORD_TEXT_CHUNKS_H_
#define PVX_FORMATS_RECORD_TEXT_CHUNKS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/contact_record.h"
#include "common/input_output.h"
#include "formats/contact_text.h"
#include "formats/record_conversion.h"

namespace pvx {

// How a text format's records are made into text.
struct TextOptions {
  // The threads that make the chunks' text; with none, the calling thread
  // makes each record's text as it reads it (the reference).
  std::size_t workers = 0;
  // The records of a chunk, at least 1.
  std::size_t chunk_records = 256;
};

// The options for a run on `cpus` CPUs: a worker for each but the one that
// reads and writes, at most kMostTextWorkers, or none on one CPU.
inline constexpr std::size_t kMostTextWorkers = 8;
TextOptions TextOptionsFor(int cpus);

// The text of a chunk's records, appended to piece by piece: grows only when
// a piece does not fit, and keeps its room when cleared.
class ChunkText {
 public:
  void Append(std::string_view piece) {
    if (piece.size() > capacity_ - size_) Grow(piece.size());
    // An empty view may have no bytes at all, which memcpy() does not take.
    if (piece.empty()) return;
    std::memcpy(bytes_.get() + size_, piece.data(), piece.size());
    size_ += piece.size();
  }
  void Reserve(std::size_t capacity) {
    if (capacity > capacity_) Grow(capacity - size_);
  }
  void clear() { size_ = 0; }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  // Makes room for `more` bytes after the text, at least twice the room there was.
  void Grow(std::size_t more);

  // Never null, not even without room, for Grow()'s memcpy().
  std::unique_ptr<char[]> bytes_ = std::make_unique<char[]>(0);
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Appends `piece` to `text`, as the writers append to a BufferedWriter.
inline void AppendText(ChunkText& text, std::string_view piece) { text.Append(piece); }

// Makes the text of one record after the other; one for each worker, so
// that it may keep what it needs from record to record.
class RecordText {
 public:
  // Converts the records' text from `code_page` (one of kCodePages).
  explicit RecordText(int code_page) : text_(code_page) {}
  virtual ~RecordText() = default;

  // The errno of a code page the system cannot convert from; 0 if none.
  int error() const { return text_.error(); }
  // Appends to `out` the text of `record`, the `number`-th (from 1).
  virtual void Append(ContactRecordBytes record, std::uint64_t number, ChunkText& out) = 0;

 protected:
  ContactText text_;
};

// Reads `count` records from `in` as ConvertEachRecord() does and writes to
// `out` `header`, then their text, made by RecordText objects from
// `new_text` on `options.workers` threads (at least 1). Where a thread
// cannot be started its chunks are made by the others, or on the calling
// thread when none could. Fails as ConvertEachRecord() does, with a write
// failure when a RecordText has an error(); what a worker throws
// (std::bad_alloc) is thrown here.
ConvertResult ConvertTextInChunks(InputFile& in, OutputFile& out, std::uint32_t count,
                                  ProgressRow& progress, RecordsEnd end, const TextOptions& options,
                                  std::string_view header,
                                  const std::function<std::unique_ptr<RecordText>()>& new_text);

}  // namespace pvx

#endif  // PVX_FORMATS_RECORD_TEXT_CHUNKS_H_
