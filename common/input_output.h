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

// Takes every byte and keeps none.
class DiscardingOutput : public OutputFile {
 public:
  int Write(std::span<const std::uint8_t>) override { return 0; }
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

// The errno values of a copy that failed, on the side where it failed; both 0 when it went through.
struct CopyResult {
  int in_error = 0;
  int out_error = 0;
};

// Copies what is left of `in` to `out`, through `room`, until `in` ends.
inline CopyResult CopyToEnd(InputFile& in, OutputFile& out, std::span<std::uint8_t> room) {
  for (;;) {
    const ReadResult read = in.Read(room);
    if (read.error != 0) return {.in_error = read.error};
    if (read.count == 0) return {};
    if (const int error = out.Write(room.first(read.count)); error != 0)
      return {.out_error = error};
  }
}

}  // namespace pvx

#endif  // PVX_COMMON_INPUT_OUTPUT_H_
