// Reading a label text file (label_text.h) line by line through a buffer.
#ifndef PVX_IMPORTER_RULES_LINE_READER_H_
#define PVX_IMPORTER_RULES_LINE_READER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "common/buffered_io.h"
#include "importer/rules/label_text.h"

namespace pvx {

inline constexpr std::size_t kLineReaderBufferSize = 256 * 1024;

class LineReader {
 public:
  // Reads `in` through one buffer of `buffer_size` bytes, allocated once.
  explicit LineReader(InputFile& in, std::size_t buffer_size = kLineReaderBufferSize);

  // Makes the end test (no byte left, the next byte is Ctrl-Z, or a Ctrl-Z
  // was met before) and, when the input goes on, reads the next line and
  // sets `line` to its trimmed bytes. They stay valid until the next call.
  // After kFailed (error() holds the errno value) or kTooLong `line` holds
  // no meaningful text.
  LineStatus Next(std::string_view& line);

  int error() const { return reader_.error(); }

 private:
  // A line that lies whole in the buffer, has no NUL and whose end can be
  // told without reading on is viewed where it is. Any other line is
  // gathered into `gathered_`, byte run by byte run.
  LineStatus Gather(std::string_view& line);

  BufferedReader reader_;
  std::string gathered_;  // grows to the longest such line, kMaxLineLength at most
  bool ended_ = false;    // a Ctrl-Z was met
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_LINE_READER_H_
