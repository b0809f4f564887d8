// The cells of a chunk of a CSV table's rows held in memory (the bytes
// CsvCellReader::TakeRows took), read in place: each cell is read as
// CsvCellReader::Next() reads it from a file of the chunk's bytes alone, the
// reference this reader is held to, but an unquoted cell is a view of the
// chunk's own bytes, copied nowhere, and the bytes are looked through eight
// at a time.
#ifndef PVX_FORMATS_CSV_CSV_CHUNK_CELLS_H_
#define PVX_FORMATS_CSV_CSV_CHUNK_CELLS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "formats/csv/csv_cells.h"

namespace pvx {

// A cell as CsvCell tells it, its text a view.
struct CsvCellView {
  // Of the chunk's bytes, or of the reader's own copy for a quoted cell; it
  // holds until the reader's next Next() or Reset().
  std::string_view text;
  std::uint64_t line = 0;
  bool ends_row = false;
  bool cut = false;
};

class CsvChunkCells {
 public:
  explicit CsvChunkCells(char separator) : separator_(separator) {}

  // Reads `bytes` (which must outlive the reading) from their first byte, a
  // row's start that stands on line `line`.
  void Reset(std::span<const std::uint8_t> bytes, std::uint64_t line);

  // As CsvCellReader::Next() on the chunk's bytes: kEnd where they end in
  // front of a row, kFailed where they end inside a quoted cell (which a
  // chunk of whole rows never does) and on every call after one.
  CsvCellReader::Status Next(CsvCellView& cell);

 private:
  // Takes the bytes up to the first quote, CR, LF or separator; their count.
  std::size_t TakeUnquoted();
  // Takes a quoted cell's text behind its opening quote into `quoted_`;
  // false when the bytes end inside it.
  bool TakeQuoted(bool& cut);
  // Takes the byte at `at_`, counting it when it ends a line.
  void TakeByte();
  void Append(std::string_view bytes, bool& cut);

  char separator_;
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  std::uint64_t line_ = 1;
  bool last_was_cr_ = false;
  bool at_row_start_ = true;
  bool failed_ = false;
  std::string quoted_;
};

}  // namespace pvx

#endif  // PVX_FORMATS_CSV_CSV_CHUNK_CELLS_H_
