// Reading and writing through one fixed buffer: the block writer that keeps
// whole records together, the reader of fixed-size pieces, and the stream
// whose first bytes are read ahead.
#ifndef PVX_COMMON_BUFFERED_IO_H_
#define PVX_COMMON_BUFFERED_IO_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "common/input_output.h"

namespace pvx {

// Memory for reads and writes, starting on a page and left uninitialised: the
// kernel copies a file into memory that does not start on a 64-byte boundary
// several times slower than into memory that does.
struct IoBufferDelete {
  void operator()(std::uint8_t* bytes) const;
};
using IoBuffer = std::unique_ptr<std::uint8_t[], IoBufferDelete>;
IoBuffer NewIoBuffer(std::size_t size);

// Gathers small writes into one fixed buffer, allocated once, and passes them
// on in blocks of the whole capacity: every write but the last one of a run
// is exactly `capacity` bytes, so with a capacity of whole records a file
// written from a record boundary holds only whole records between two
// writes. A piece may be split across two blocks.
// Given `position`, the offset in the file that its first byte lands on, the
// blocks are instead those of the file: the first one ends at the next
// multiple of `capacity`, and every later one, but the last, starts and ends
// on one (the page cache takes such writes fastest). A record may then be
// split across two writes. A Flush() between keeps them on those multiples.
// The first error is kept and returned by every later call.
class BufferedWriter {
 public:
  BufferedWriter(OutputFile& out, std::size_t capacity);
  BufferedWriter(OutputFile& out, std::size_t capacity, std::uint64_t position);

  int Append(std::span<const std::uint8_t> bytes) {
    // The common case, a piece that fits, costs one copy and no call.
    if (error_ == 0 && bytes.size() <= block_end_ - used_ && !bytes.empty()) {
      std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
      return 0;
    }
    return AppendInBlocks(bytes);
  }

  // The free part of the buffer, to be filled in place and then handed over
  // with Commit(); nothing is written here. Empty when the buffer is full or
  // after an error.
  std::span<std::uint8_t> Space() {
    if (error_ != 0) return {};
    return std::span<std::uint8_t>(buffer_.get() + used_, block_end_ - used_);
  }
  // Takes the first `count` bytes of the last Space() as written; `count` is at most its size.
  void Commit(std::size_t count) { used_ += count; }

  int Flush();
  int error() const { return error_; }

 private:
  int AppendInBlocks(std::span<const std::uint8_t> bytes);

  OutputFile& out_;
  IoBuffer buffer_;
  std::size_t capacity_;
  std::size_t block_end_;  // where the block being filled ends in the buffer
  std::size_t used_ = 0;
  int error_ = 0;
};

// Reads a file through one fixed buffer, allocated once; each read asks for
// the whole capacity.
class BufferedReader {
 public:
  BufferedReader(InputFile& in, std::size_t capacity);
  // The bytes buffered and not yet consumed, refilled from the file when none
  // are left. Empty at the end of the file or after an error (see error()).
  std::span<const std::uint8_t> Peek() {
    if (begin_ == end_ && error_ == 0) Refill();
    return std::span<const std::uint8_t>(buffer_.get() + begin_, end_ - begin_);
  }
  // Drops `count` bytes of those Peek() gave, or all of them when there are fewer.
  void Consume(std::size_t count) { begin_ += std::min(count, end_ - begin_); }
  // Fills all of `out` unless the file ends or fails first; returns the bytes filled.
  std::size_t ReadExact(std::span<std::uint8_t> out);
  int error() const { return error_; }

 private:
  void Refill();

  InputFile& in_;
  IoBuffer buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  int error_ = 0;
};

// A stream (a pipe, say) whose first bytes are read ahead, so that an empty
// one, or what its first bytes say, is told before anything else is done,
// and that then gives those bytes first and the rest of the stream after them.
class ReadAheadInput : public InputFile {
 public:
  explicit ReadAheadInput(InputFile& stream) : stream_(stream) {}

  // Reads the stream's first bytes, once, before any Read(): reads into what
  // is left of kReadAheadSize bytes until at least `at_least` of them (at most
  // kReadAheadSize) have come or the stream ends. Its result counts the bytes
  // read ahead: none and no error is an empty stream. After a failed read
  // none are held.
  ReadResult ReadAhead(std::size_t at_least = 1);
  // Reads on ahead, into what is left of kReadAheadSize bytes, until the
  // bytes ahead hold a CR or LF, or the stream ends; before any Read(). Its
  // result counts the bytes ahead.
  ReadResult ReadAheadToLineEnd();
  // The bytes read ahead that no Read() has given yet.
  std::span<const std::uint8_t> ahead() const { return {ahead_.get() + begin_, end_ - begin_}; }
  // Passes over the first `count` of them, or all when there are fewer.
  void Skip(std::size_t count) { begin_ += std::min(count, end_ - begin_); }
  ReadResult Read(std::span<std::uint8_t> buffer) override;

  static constexpr std::size_t kReadAheadSize = 4096;

 private:
  InputFile& stream_;
  std::unique_ptr<std::uint8_t[]> ahead_ = std::make_unique<std::uint8_t[]>(kReadAheadSize);
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace pvx

#endif  // PVX_COMMON_BUFFERED_IO_H_
