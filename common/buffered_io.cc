/*
 * Moves bytes between callers and files through one buffer each. The writer fills a block and
 * passes it on when full; the reader refills once its bytes are consumed; the read-ahead stream
 * hands out what it holds before reading on. Errors stick in the writer and reader, but not in the
 * read-ahead stream.
 */
#include "common/buffered_io.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pvx {
namespace {

// Allocation and release must both use this value: aligned memory has to be freed with the same
// alignment.
constexpr std::align_val_t kIoBufferAlignment{4096};

}  // namespace

void IoBufferDelete::operator()(std::uint8_t* bytes) const {
  ::operator delete[](bytes, kIoBufferAlignment);
}

IoBuffer NewIoBuffer(std::size_t size) {
  return IoBuffer(static_cast<std::uint8_t*>(::operator new[](size, kIoBufferAlignment)));
}

BufferedWriter::BufferedWriter(OutputFile& out, std::size_t capacity)
    : out_(out), buffer_(NewIoBuffer(capacity)), capacity_(capacity), block_end_(capacity) {}

BufferedWriter::BufferedWriter(OutputFile& out, std::size_t capacity, std::uint64_t position)
    : BufferedWriter(out, capacity) {
  // From position 22 with capacity 8, the first block is 8 - 6 = 2 bytes and ends at 24.
  block_end_ = capacity - static_cast<std::size_t>(position % capacity);
}

int BufferedWriter::AppendInBlocks(std::span<const std::uint8_t> bytes) {
  // An empty span may carry no pointer at all, which memcpy must not be given.
  while (error_ == 0 && !bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), block_end_ - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), n);
    used_ += n;
    bytes = bytes.subspan(n);
    // A Commit() may have filled the block already; then n is 0 and this flush makes the room.
    if (used_ == block_end_) Flush();
  }
  return error_;
}

// A block of 8 flushed at 3 bytes leaves 5 for the next. A failed write drops the buffered bytes
// too.
int BufferedWriter::Flush() {
  if (error_ == 0 && used_ > 0) {
    error_ = out_.Write(std::span<const std::uint8_t>(buffer_.get(), used_));
    // The next block ends where this one was to end in the file.
    block_end_ = used_ == block_end_ ? capacity_ : block_end_ - used_;
    used_ = 0;
  }
  return error_;
}

BufferedReader::BufferedReader(InputFile& in, std::size_t capacity)
    : in_(in), buffer_(NewIoBuffer(capacity)), capacity_(capacity) {}

void BufferedReader::Refill() {
  const ReadResult result = in_.Read(std::span<std::uint8_t>(buffer_.get(), capacity_));
  error_ = result.error;
  begin_ = 0;
  end_ = result.error == 0 ? result.count : 0;
}

std::size_t BufferedReader::ReadExact(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const std::span<const std::uint8_t> available = Peek();
    if (available.empty()) break;
    const std::size_t n = std::min(available.size(), out.size() - filled);
    std::memcpy(out.data() + filled, available.data(), n);
    Consume(n);
    filled += n;
  }
  return filled;
}

ReadResult ReadAheadInput::ReadAhead(std::size_t at_least) {
  // Without this cap the loop could go on with no room left to read into.
  at_least = std::min(at_least, kReadAheadSize);
  do {
    const ReadResult result =
        stream_.Read(std::span<std::uint8_t>(ahead_.get() + end_, kReadAheadSize - end_));
    if (result.error != 0) {
      end_ = 0;
      return result;
    }
    if (result.count == 0) break;
    end_ += result.count;
  } while (end_ < at_least);
  return {end_, 0};
}

ReadResult ReadAheadInput::ReadAheadToLineEnd() {
  const auto holds_line_end = [this] {
    return std::any_of(ahead_.get() + begin_, ahead_.get() + end_,
                       [](std::uint8_t b) { return b == '\r' || b == '\n'; });
  };
  // Skipped bytes still take up room, so a full buffer ends the search without a line end and
  // without an error.
  while (end_ < kReadAheadSize && !holds_line_end()) {
    const ReadResult result =
        stream_.Read(std::span<std::uint8_t>(ahead_.get() + end_, kReadAheadSize - end_));
    if (result.error != 0) {
      end_ = begin_ = 0;
      return result;
    }
    if (result.count == 0) break;
    end_ += result.count;
  }
  return {end_ - begin_, 0};
}

ReadResult ReadAheadInput::Read(std::span<std::uint8_t> buffer) {
  if (begin_ == end_) return stream_.Read(buffer);
  // Never tops up from the stream, so a short count here does not mean the end.
  const std::size_t n = std::min(buffer.size(), end_ - begin_);
  std::memcpy(buffer.data(), ahead_.get() + begin_, n);
  begin_ += n;
  return {n, 0};
}

}  // namespace pvx
