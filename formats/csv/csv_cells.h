// The cells of a CSV table (RFC 4180), one at a time, with the line each
// began on. A cell in double quotes may hold the separator, line ends and
// doubled quotes; a quote that does not open a cell is a byte like any other,
// and so is what follows a closing quote up to the next separator. CR LF, LF
// and CR each end a line. The bytes are not decoded: a cell is the file's.
#ifndef PVX_FORMATS_CSV_CSV_CELLS_H_
#define PVX_FORMATS_CSV_CSV_CELLS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/buffered_io.h"
#include "common/input_output.h"

namespace pvx {

struct CsvCell {
  std::string text;
  std::uint64_t line = 0;  // counted from 1
  bool ends_row = false;
  bool cut = false;  // the cell was longer than CsvCellReader::kLongestCell
};

class CsvCellReader {
 public:
  // A cell keeps at most this many bytes; the rest is passed over and the
  // cell marked cut, so that a cell of any length takes bounded memory.
  static constexpr std::size_t kLongestCell = 1 << 20;
  static constexpr std::size_t kBufferSize = 64 * 1024;

  enum class Status { kCell, kEnd, kFailed };

  CsvCellReader(InputFile& in, char separator) : reader_(in, kBufferSize), separator_(separator) {}

  // Reads the next cell into `cell`. kEnd where the file ends in front of a
  // row (a last line end is no row of its own); kFailed for a failed read
  // (error()) or a quoted cell that the file ends inside (malformed()), and
  // on every call after one.
  Status Next(CsvCell& cell);

  // The bytes taken from the file so far.
  std::uint64_t consumed() const { return consumed_; }
  int error() const { return reader_.error(); }
  const std::string& malformed() const { return malformed_; }

 private:
  // The next byte, or -1 at the end of the file or after a failed read.
  int PeekByte();
  // Takes the byte PeekByte() gave, counting line ends.
  void TakeByte();
  // Appends bytes to `cell` up to the first of `stops` (one to three bytes), and takes them.
  void TakeRun(CsvCell& cell, std::string_view stops);
  // Takes a quoted cell's text behind its opening quote; false when the file ends inside it.
  bool TakeQuoted(CsvCell& cell);
  void Append(CsvCell& cell, std::span<const std::uint8_t> bytes);

  BufferedReader reader_;
  char separator_;
  std::uint64_t line_ = 1;
  std::uint64_t consumed_ = 0;
  bool last_was_cr_ = false;
  bool at_row_start_ = true;
  std::string malformed_;
};

// `head`, then what `rest` (when not null) holds after it.
class PrefixedInput : public InputFile {
 public:
  PrefixedInput(std::string head, InputFile* rest) : head_(std::move(head)), rest_(rest) {}
  ReadResult Read(std::span<std::uint8_t> buffer) override;

 private:
  std::string head_;
  std::size_t given_ = 0;  // of `head_`
  InputFile* rest_;
};

}  // namespace pvx

#endif  // PVX_FORMATS_CSV_CSV_CELLS_H_
