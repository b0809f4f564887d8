// Reading a label text file into lines.
//
// A line ends at CR LF, at a lone CR or at a lone LF; a Ctrl-Z (0x1A) or the
// physical end ends the last line and the input, and nothing after a Ctrl-Z
// is read. NUL bytes are dropped. Each line is trimmed of spaces (0x20 only)
// at both ends; a line that is empty after trimming is blank.
#ifndef PVX_IMPORTER_LINE_READER_H_
#define PVX_IMPORTER_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/buffered_io.h"

namespace pvx {

// The bytes that end or change a line of a label file.
inline constexpr std::uint8_t kNul = 0x00;    // dropped wherever it stands
inline constexpr std::uint8_t kLf = 0x0A;     // a line end, alone or after a CR
inline constexpr std::uint8_t kCr = 0x0D;     // a line end
inline constexpr std::uint8_t kCtrlZ = 0x1A;  // the end of the input

// The longest line that is read, counted before trimming and without NULs.
inline constexpr std::size_t kMaxLineLength = 32767;
inline constexpr std::size_t kLineReaderBufferSize = 256 * 1024;

// The first byte of `bytes` that ends or changes a line (NUL, LF, CR or
// Ctrl-Z), looked for 8 bytes at a time; `bytes.size()` when there is none.
std::size_t FindLineSpecial(std::span<const std::uint8_t> bytes);

// `text` without the blanks (0x20 only) at both ends.
std::string_view TrimBlanks(std::string_view text);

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
  // was met before) and, when the input goes on, reads the next line and
  // sets `line` to its trimmed bytes. They stay valid until the next call.
  // After kFailed or kTooLong `line` holds no meaningful text.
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

#endif  // PVX_IMPORTER_LINE_READER_H_
