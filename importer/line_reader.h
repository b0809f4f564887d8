// Reading a label text file into lines.
//
// A line ends at CR LF, at a lone CR or at a lone LF; a Ctrl-Z (0x1A) or the
// physical end ends the last line and the input, and nothing after a Ctrl-Z
// is read. NUL bytes are dropped. Each line is trimmed of spaces (0x20 only)
// at both ends; a line that is empty after trimming is blank.
#ifndef PVX_IMPORTER_LINE_READER_H_
#define PVX_IMPORTER_LINE_READER_H_

#include <cstddef>
#include <string>

#include "common/file.h"

namespace pvx {

// The longest line that is read, counted before trimming and without NULs.
inline constexpr std::size_t kMaxLineLength = 32767;
inline constexpr std::size_t kLineReaderBufferSize = 64 * 1024;

enum class LineStatus {
  kLine,     // a line was read
  kEnd,      // the input has ended; no line was read
  kFailed,   // reading failed; error() holds the errno value
  kTooLong,  // a line was longer than kMaxLineLength
};

class LineReader {
 public:
  // Reads `in` through one buffer of `buffer_size` bytes, allocated once.
  explicit LineReader(InputFile& in, std::size_t buffer_size = kLineReaderBufferSize);

  // Makes the end test (no byte left, the next byte is Ctrl-Z, or a Ctrl-Z
  // was met before) and, when the input goes on, reads the next line into
  // `line`, trimmed. `line` keeps its capacity from one call to the next.
  // After kFailed or kTooLong `line` holds no meaningful text.
  LineStatus Next(std::string& line);

  int error() const { return reader_.error(); }

 private:
  BufferedReader reader_;
  bool ended_ = false;  // a Ctrl-Z was met
};

}  // namespace pvx

#endif  // PVX_IMPORTER_LINE_READER_H_
