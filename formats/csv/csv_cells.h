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
#include <vector>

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

  // Reads `in` from a row's start, which stands on line `line`.
  CsvCellReader(InputFile& in, char separator, std::uint64_t line = 1)
      : reader_(in, kBufferSize), separator_(separator), line_(line) {}

  // Reads the next cell into `cell`. kEnd where the file ends in front of a
  // row (a last line end is no row of its own); kFailed for a failed read
  // (error()) or a quoted cell that the file ends inside (malformed()), and
  // on every call after one.
  Status Next(CsvCell& cell);

  // What TakeRows() found behind the rows it took: more of the file; its
  // end (or a failed read, error()); or a row that ends more than the bytes
  // asked for further on, or never, for a reading cell by cell.
  enum class Rows { kMore, kEnd, kUnfinished };
  // From a row's start: takes the bytes of up to `rows` whole rows, as Next()
  // would read their cells, appending them to `bytes`, and no more than
  // `most_bytes` of them but for a first row that is longer. A row that is
  // not whole within those bytes nor before the end of the file is
  // kUnfinished: its bytes, taken from the file, are appended to `unfinished`,
  // and line() is its first line.
  Rows TakeRows(std::vector<std::uint8_t>& bytes, std::size_t rows, std::size_t most_bytes,
                std::string& unfinished);
  // The line the next byte stands on.
  std::uint64_t line() const { return line_; }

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

  // Where TakeRows() stands in the row it scans.
  enum class RowState { kCellStart, kUnquoted, kQuoted, kQuoteSeen };
  struct RowScan {
    std::size_t first;      // in the bytes taken, where the first row began
    std::size_t row_start;  // in the bytes taken
    std::uint64_t row_line;
    std::size_t taken = 0;  // rows
    RowState state = RowState::kCellStart;
    bool cr_pending = false;  // a CR ended the row, and an LF may follow
    bool stop = false;        // enough rows or bytes are taken
  };
  // Scans `span`, which follows `before` bytes taken, as TakeRows() says;
  // returns how many of its bytes belong to the rows taken so far.
  std::size_t ScanRows(std::span<const std::uint8_t> span, std::size_t before, std::size_t rows,
                       std::size_t most_bytes, RowScan& scan);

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

// The bytes of one chunk of a list after another as a file: Reset() gives
// the next, which must outlive its reading.
class ChunkInput : public InputFile {
 public:
  void Reset(const std::vector<std::uint8_t>& bytes) {
    bytes_ = &bytes;
    given_ = 0;
  }
  ReadResult Read(std::span<std::uint8_t> buffer) override;

 private:
  const std::vector<std::uint8_t>* bytes_ = nullptr;
  std::size_t given_ = 0;
};

}  // namespace pvx

#endif  // PVX_FORMATS_CSV_CSV_CELLS_H_
