// The two interfaces every reader and writer of bytes works through. The
// conversions read an InputFile and write an OutputFile, so they are tested
// on bytes in memory (memory_file.h) and run on real files (posix_file.h).
//
// Errors are errno values; 0 means success.
#ifndef PVX_COMMON_INPUT_OUTPUT_H_
#define PVX_COMMON_INPUT_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace pvx {

struct ReadResult {
  std::size_t count = 0;  // bytes read; 0 with error 0 is the end of the file
  int error = 0;
};

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to buffer.size() bytes; fewer is not the end of the file.
  virtual ReadResult Read(std::span<std::uint8_t> buffer) = 0;
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all of `bytes`, or returns the error that stopped it.
  virtual int Write(std::span<const std::uint8_t> bytes) = 0;
};

// Reads from `in` until `bytes` is full or the file ends: the count is how
// many bytes came, and on a failed read the error, with what came before it.
inline ReadResult ReadFull(InputFile& in, std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ReadResult read = in.Read(bytes.subspan(filled));
    if (read.error != 0) return {filled, read.error};
    if (read.count == 0) break;
    filled += read.count;
  }
  return {filled, 0};
}

}  // namespace pvx

#endif  // PVX_COMMON_INPUT_OUTPUT_H_
