// A CSV table read as a contact list: its first row names the columns
// (column_names.h: pvxout's own names and those of the common exports, in any
// order), every later row is a contact. The bytes are code page 437 already:
// the caller decodes the character set before the reader sees them.
//
// The separator is a comma, a semicolon or a tab, whichever splits the first
// row into the most cells that name a part; where they tie, the one that
// splits it into the most cells; where those tie too, the first of comma,
// semicolon, tab. Cells are as csv_cells.h reads them.
//
// Each row gives one contact (column_parts.h puts its parts together), with
// the line each part's cell began on and the row's first line. Also:
//   - a row whose cells of the columns that name a part are all empty or
//     blank is passed over and counted (skipped());
//   - a row with fewer cells than the header has empty cells for the rest; one
//     with more has the cells behind the header's last column left out,
//     noted when one of them holds something;
//   - a cell longer than CsvCellReader::kLongestCell (1 MiB) keeps its first
//     1 MiB, noted where its column names a part.
#ifndef PVX_FORMATS_CSV_CSV_READER_H_
#define PVX_FORMATS_CSV_CSV_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/input_output.h"
#include "formats/column_parts.h"
#include "formats/contact_list.h"
#include "formats/csv/csv_cells.h"
#include "formats/csv/csv_chunk_cells.h"

namespace pvx {

// The first row may be at most this long, its line end included.
inline constexpr std::size_t kLongestCsvHeader = 64 * 1024;

// The contacts of a table's rows, read cell by cell.
class CsvRowContacts {
 public:
  explicit CsvRowContacts(ColumnParts columns) : columns_(std::move(columns)) {}

  // Reads the next row of `cells` that gives a contact into `contact`,
  // counting those passed over in `skipped`; false at the end of the table
  // or when reading failed. The same from a chunk's cells read in place.
  bool Next(CsvCellReader& cells, ListedContact& contact, std::uint64_t& skipped);
  bool Next(CsvChunkCells& cells, ListedContact& contact, std::uint64_t& skipped);

  const ColumnParts& columns() const { return columns_; }

 private:
  template <typename Cells>
  bool NextOf(Cells& cells, ListedContact& contact, std::uint64_t& skipped);
  // Reads the cells of one row into `contact`; false at the end of the table
  // or when reading failed.
  template <typename Cells>
  bool ReadRow(Cells& cells, ListedContact& contact);
  // The next cell of `cells` into `cell`.
  CsvCellReader::Status NextCell(CsvCellReader& cells, CsvCellView& cell);
  static CsvCellReader::Status NextCell(CsvChunkCells& cells, CsvCellView& cell) {
    return cells.Next(cell);
  }

  ColumnParts columns_;
  CsvCell cell_;
  // The line of the last cell read, and it as the report writes it.
  std::uint64_t line_number_ = 0;
  std::string line_;
};

// Reads a table on one thread, or in chunks of whole rows on several
// (chunked()); a row longer than a chunk may hold, and a quoted cell that the
// file ends inside, end the chunks: from there on the rows are read one by
// one.
class CsvListReader : public ContactListReader, private ChunkedContactList {
 public:
  // Reads rows from `input`, the whole file from its first byte; `columns`
  // are those of its header row, split by `separator`.
  CsvListReader(std::unique_ptr<InputFile> input, char separator, ColumnParts columns);

  bool Next(ListedContact& contact) override;
  int error() const override { return cells_->error(); }
  std::string malformed() const override { return cells_->malformed(); }
  std::uint64_t skipped() const override { return skipped_; }
  std::vector<std::string> unknown_columns() const override {
    return rows_.columns().unknown_columns();
  }
  ChunkedContactList* chunked() override { return this; }

  char separator() const { return separator_; }

 private:
  bool ReadChunk(ContactChunk& chunk, std::size_t contacts) override;
  std::unique_ptr<ChunkContacts> ChunkReader() const override;
  void CountPassedOver(const ContactChunk& chunk) override { skipped_ += chunk.skipped; }

  std::unique_ptr<InputFile> input_;
  // Where the rows are read one by one once the chunks ended: the row they
  // could not take, then the rest of `input_`.
  std::unique_ptr<PrefixedInput> rest_;
  char separator_;
  std::unique_ptr<CsvCellReader> cells_;
  CsvRowContacts rows_;
  bool chunks_ended_ = false;
  std::uint64_t skipped_ = 0;
};

struct CsvListOpening {
  // Null when the file is refused or its first bytes could not be read.
  std::unique_ptr<CsvListReader> reader;
  int error = 0;  // the errno of a failed read
  // Why the file is no contact list: "holds no header row", "its first row is
  // longer than 64 KiB", "no column names a name, a street or a city; its
  // columns: Foo, Bar".
  std::string refusal;
};

// Reads the header row of `in` and makes the reader of its rows, which reads
// `in` on from there (`in` must outlive it); refuses a table without a column
// that names a last, first or full name, a street or a city.
CsvListOpening OpenCsvList(InputFile& in);

// Whether `first_line`, a file's first bytes up to its first line end (bytes
// after one are left out), is the header row of a CSV table rather than a line
// of label text: split by one separator it has at least three cells, two of
// which name a part, one of them a name, a street or a city. "Smith, John" is
// no header row, nor is any line that names one known column.
bool LooksLikeCsvHeader(std::span<const std::uint8_t> first_line);

}  // namespace pvx

#endif  // PVX_FORMATS_CSV_CSV_READER_H_
