// The label text file: the importer's input, a file of bytes cut into lines.
//
// It is read once from the front, up to its physical end or its first Ctrl-Z
// (0x1A), whichever comes first; nothing after a Ctrl-Z is read. A line ends
// at CR LF, at a lone CR or at a lone LF, and the last line at the end of the
// input. NUL bytes are dropped wherever they stand; every other byte belongs
// to its line as it is. Each line is trimmed of blanks (0x20 only: a tab is an
// ordinary byte) at both ends; a line that is empty after trimming is blank,
// and blank lines part the label blocks.
//
// Both ways of reading the file hold to these definitions: the LineReader
// (line_reader.h), which reads it through a buffer, and PieceLines, which finds
// the lines of a piece held whole in memory (pieces/piece_lines.h).
#ifndef PVX_IMPORTER_RULES_LABEL_TEXT_H_
#define PVX_IMPORTER_RULES_LABEL_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pvx {

// The bytes that end or change a line.
inline constexpr std::uint8_t kNul = 0x00;    // dropped wherever it stands
inline constexpr std::uint8_t kLf = 0x0A;     // a line end, alone or after a CR
inline constexpr std::uint8_t kCr = 0x0D;     // a line end
inline constexpr std::uint8_t kCtrlZ = 0x1A;  // the end of the line and of the input

inline constexpr char kBlank = ' ';  // the one byte that trimming removes

// The longest line that is read, counted before trimming and without NULs.
inline constexpr std::size_t kMaxLineLength = 32767;

// What a byte does to the line it stands in; every other byte belongs to it.
// A dropped byte leaves the line going on; the end of the input ends the line too.
constexpr bool IsDropped(std::uint8_t byte) { return byte == kNul; }
constexpr bool IsLineEnd(std::uint8_t byte) { return byte == kCr || byte == kLf; }
constexpr bool IsInputEnd(std::uint8_t byte) { return byte == kCtrlZ; }

// Whether `byte` ends or changes a line: NUL, LF, CR or Ctrl-Z.
constexpr bool IsLineSpecial(std::uint8_t byte) {
  return IsDropped(byte) || IsLineEnd(byte) || IsInputEnd(byte);
}

// Every byte that ends or changes a line is below this one, so that a run
// of text can be passed over a word at a time.
inline constexpr std::uint8_t kAboveLineSpecial = kCtrlZ + 1;
static_assert(kNul < kCtrlZ && kLf < kCtrlZ && kCr < kCtrlZ);

// Whether `next`, the byte right after the line end `line_end`, belongs to
// that line end too: the LF of a CR LF.
constexpr bool JoinsLineEnd(std::uint8_t line_end, std::uint8_t next) {
  return line_end == kCr && next == kLf;
}

// Whether the byte after the line end `line_end` may belong to it: true for
// a CR, which the next byte may join.
constexpr bool MayBeJoined(std::uint8_t line_end) { return JoinsLineEnd(line_end, kLf); }

// Whether a line that holds `byte` may still be blank: a blank, or a NUL,
// which is dropped.
constexpr bool MayBeInABlankLine(std::uint8_t byte) { return byte == kBlank || byte == kNul; }

// The place of the first byte of `bytes` that ends or changes a line,
// looked for eight bytes at a time; `bytes.size()` when there is none.
std::size_t FindLineSpecial(std::span<const std::uint8_t> bytes);

// `line` without the blanks at both ends; empty when the line is blank.
std::string_view TrimBlanks(std::string_view line);

// What an attempt to read the next line gives.
enum class LineStatus {
  kLine,     // a line was read
  kEnd,      // the input has ended; no line was read
  kFailed,   // reading the file failed
  kTooLong,  // the line is longer than kMaxLineLength
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_LABEL_TEXT_H_
