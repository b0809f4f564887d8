// Labels read in UTF-8 where their bytes are UTF-8, and in code page 437
// everywhere else, written as code page 437 so that the rest of the importer
// sees one byte a letter and field widths count letters.
//
// Bytes that form a valid UTF-8 sequence of two to four bytes (the shortest
// for their letter, no surrogate, nothing above U+10FFFF) are that letter,
// written as code_page_437.h says; every other byte is code page 437 as it
// stands, so a file of code page 437 is read exactly as its bytes are. ASCII
// is passed over a word at a time and costs no copy.
#ifndef PVX_FORMATS_UTF8_LABELS_H_
#define PVX_FORMATS_UTF8_LABELS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/input_output.h"
#include "formats/code_page_437.h"

namespace pvx {

// The place of the first byte of `bytes` from 0x80 on; `bytes.size()` when
// there is none. 64 bytes at a time with SSE2, 32 without.
std::size_t FindNonAscii(std::span<const std::uint8_t> bytes);

// The length of the valid UTF-8 sequence of two to four bytes that `bytes`
// start with; 0 when they start with ASCII, with no such sequence, or with
// one cut off by their end.
std::size_t Utf8SequenceLength(std::span<const std::uint8_t> bytes);

// A letter that code page 437 lacks, what was written for it, and how often it came.
struct ReplacedLetter {
  char32_t letter;
  CodePage437Letter written;
  std::uint64_t count;
};

// What the labels' bytes beyond ASCII were read as.
struct LetterCounts {
  // The most letters kept in `replaced`; the others are only counted.
  static constexpr std::size_t kReplacedLettersKept = 32;

  std::uint64_t utf8_letters = 0;         // letters read from UTF-8 sequences
  std::uint64_t code_page_437_bytes = 0;  // bytes read as code page 437 as they stand
  std::uint64_t base_letters = 0;         // letters written as their base letter
  std::uint64_t unknown_letters = 0;      // letters written as kUnknownLetter
  // The first kReplacedLettersKept different letters that were written as
  // their base letter or kUnknownLetter, in the order they first came.
  std::vector<ReplacedLetter> replaced;

  // Whether every byte was ASCII.
  bool ascii() const { return utf8_letters == 0 && code_page_437_bytes == 0; }
  // Notes that `letter` came and became `written`.
  void Count(char32_t letter, CodePage437Letter written);
  // Adds the counts of the letters that came after these, as if counted
  // here; exact while `later` kept every letter it replaced (fewer than
  // kReplacedLettersKept).
  void Add(const LetterCounts& later);
};

// Converts runs of bytes in place; a letter cut off at the end of one run is
// converted with the next.
class Utf8LabelConverter {
 public:
  static constexpr std::size_t kLongestSequence = 4;

  struct Converted {
    std::size_t written;  // the converted bytes, now at the front of the run
    std::size_t held;     // the last bytes of the run, left as they were: see Convert()
  };

  // Converts `bytes` in place. When `at_end` is false, the last `held` bytes
  // (at most kLongestSequence - 1), which begin a UTF-8 sequence that the
  // bytes after them may complete, are left unconverted at the end of
  // `bytes`: the next call must be given them first. When `at_end` is true
  // nothing is held, and such bytes are code page 437.
  Converted Convert(std::span<std::uint8_t> bytes, bool at_end);

  const LetterCounts& counts() const { return counts_; }
  // Counts the letters another converter read after these (LetterCounts::Add).
  void AddCounts(const LetterCounts& later) { counts_.Add(later); }

 private:
  LetterCounts counts_;
};

// `in` read through a Utf8LabelConverter, in the caller's buffer.
class Utf8LabelInput : public InputFile {
 public:
  explicit Utf8LabelInput(InputFile& in) : in_(in) {}

  // Gives the converted bytes. A failed read of `in` is passed on once the
  // bytes before it are given.
  ReadResult Read(std::span<std::uint8_t> buffer) override;

  const LetterCounts& counts() const { return converter_.counts(); }

 private:
  // Puts the bytes held and then those read from `in` into `buffer`, which
  // is larger than the bytes held, converts them and returns how many the
  // conversion wrote; notes the end of `in` or its failure.
  std::size_t ReadInto(std::span<std::uint8_t> buffer);

  InputFile& in_;
  Utf8LabelConverter converter_;
  // The start of a letter that the last read cut off.
  std::array<std::uint8_t, Utf8LabelConverter::kLongestSequence - 1> held_{};
  std::size_t held_size_ = 0;
  // Converted bytes for a buffer too small to read into: [ready_begin_, ready_end_).
  std::array<std::uint8_t, 2 * Utf8LabelConverter::kLongestSequence> ready_{};
  std::size_t ready_begin_ = 0;
  std::size_t ready_end_ = 0;
  int error_ = 0;  // given once the bytes before it are
  bool ended_ = false;
};

}  // namespace pvx

#endif  // PVX_FORMATS_UTF8_LABELS_H_
