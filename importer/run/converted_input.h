// Labels in another character set, turned into code page 437 as they are
// read, so that the rest of the importer sees one byte a letter and field
// widths count letters.
//
// glibc's iconv(3) turns the labels into UTF-8, and Utf8LabelConverter writes
// its letters in code page 437: a letter that code page 437 lacks becomes its
// base letter or "?" (code_page_437.h), whatever the locale, and U+FEFF, the
// mark a UTF-8 file may start with, becomes nothing. A UTF-16 or UTF-32 mark
// selects the byte order of the codes that honour one.
#ifndef PVX_IMPORTER_RUN_CONVERTED_INPUT_H_
#define PVX_IMPORTER_RUN_CONVERTED_INPUT_H_

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/buffered_io.h"
#include "common/input_output.h"
#include "formats/utf8_labels.h"

namespace pvx {

// Whether labels in `code`, a character set named as `iconv -f` takes it
// ("UTF-8", "utf8", "WINDOWS-1252"), can be converted to code page 437.
bool CanConvertToCodePage437(const std::string& code);

// Whether `code` gives every byte as the same byte of code page 437 ("CP437",
// "IBM437"), so that its labels are read as they stand.
bool IsCodePage437(const std::string& code);

class ConvertedInput : public InputFile {
 public:
  // Bytes of `in` held at most, and converted bytes not yet given; the memory
  // used stays the same however long the input is.
  static constexpr std::size_t kBufferSize = 64 * 1024;

  // `code` is one that CanConvertToCodePage437() accepts.
  ConvertedInput(InputFile& in, const std::string& code);
  ~ConvertedInput() override;
  ConvertedInput(const ConvertedInput&) = delete;
  ConvertedInput& operator=(const ConvertedInput&) = delete;

  // Gives the converted bytes. Bytes that are no valid `code`, a character
  // cut off by the end of the input among them, fail with EILSEQ once every
  // byte converted from those before them has been given; a failed read of
  // `in` is passed on the same way.
  ReadResult Read(std::span<std::uint8_t> buffer) override;

  // The line, counted from 1 as LineReader counts lines, of the next byte to
  // be given; after a failed Read(), the line the failing bytes stand in.
  std::uint64_t line() const { return line_ends_ + 1; }

  // The letters beyond ASCII converted so far.
  const LetterCounts& counts() const { return letters_.counts(); }

 private:
  // Converts the bytes read into the emptied converted buffer, reading on
  // when none are held or they end in part of a character.
  void Convert();
  // Reads more of `in` behind the bytes held, or notes the end of the input.
  void ReadMore();
  void CountLineEnds(std::span<const std::uint8_t> given);
  // Writes the UTF-8 that iconv left in the converted buffer as code page 437.
  void WriteCodePage437();

  InputFile& in_;
  iconv_t conversion_;  // to UTF-8
  Utf8LabelConverter letters_;
  IoBuffer read_;  // bytes of `in` not yet converted: [read_begin_, read_end_)
  std::size_t read_begin_ = 0;
  std::size_t read_end_ = 0;
  bool partial_character_ = false;  // the bytes held end in part of a character
  IoBuffer converted_;              // converted bytes not yet given: [given_, converted_end_)
  std::size_t given_ = 0;
  std::size_t converted_end_ = 0;
  bool ended_ = false;  // `in` has ended and all of it is converted
  int error_ = 0;       // given once the converted bytes before it are
  std::uint64_t line_ends_ = 0;
  bool after_cr_ = false;  // the last byte given was a CR
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_CONVERTED_INPUT_H_
