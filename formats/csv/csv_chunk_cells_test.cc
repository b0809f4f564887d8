#include "formats/csv/csv_chunk_cells.h"

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/memory_file.h"

namespace pvx {
namespace {

// A cell as either reader tells it, with the status it came with.
struct Cell {
  CsvCellReader::Status status;
  std::string text;
  std::uint64_t line;
  bool ends_row;
  bool cut;

  bool operator==(const Cell&) const = default;
};

void PrintTo(const Cell& cell, std::ostream* out) {
  *out << static_cast<int>(cell.status) << " line " << cell.line << (cell.ends_row ? " ends" : "")
       << (cell.cut ? " cut" : "") << " \"" << cell.text << "\"";
}

// What a cell tells: with no cell, where the reading stopped alone.
Cell Told(CsvCellReader::Status status, std::string_view text, std::uint64_t line, bool ends_row,
          bool cut) {
  if (status != CsvCellReader::Status::kCell) return {status, "", line, false, false};
  return {status, std::string(text), line, ends_row, cut};
}

// Every cell of `bytes` read from a file of them (in reads of 7 bytes, so
// that runs are cut anywhere), up to the end or a failure and one call more.
std::vector<Cell> CellsFromFile(const std::string& bytes, char separator, std::uint64_t line) {
  MemoryInput input(bytes, 7);
  CsvCellReader reader(input, separator, line);
  std::vector<Cell> cells;
  CsvCell cell;
  for (;;) {
    const CsvCellReader::Status status = reader.Next(cell);
    cells.push_back(Told(status, cell.text, cell.line, cell.ends_row, cell.cut));
    if (status != CsvCellReader::Status::kCell && cells.size() > 1 &&
        cells[cells.size() - 2].status == status) {
      return cells;
    }
  }
}

std::vector<Cell> CellsInPlace(const std::string& bytes, char separator, std::uint64_t line) {
  CsvChunkCells reader(separator);
  reader.Reset({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, line);
  std::vector<Cell> cells;
  CsvCellView cell;
  for (;;) {
    const CsvCellReader::Status status = reader.Next(cell);
    cells.push_back(Told(status, cell.text, cell.line, cell.ends_row, cell.cut));
    if (status != CsvCellReader::Status::kCell && cells.size() > 1 &&
        cells[cells.size() - 2].status == status) {
      return cells;
    }
  }
}

// Random rows of cells in every shape: quoted cells with separators, doubled
// quotes and line ends of each kind, stray quotes, text behind a closing
// quote, empty cells, and each kind of line end, CR LF split or not.
std::string RandomCells(unsigned seed, std::size_t pieces, char separator) {
  std::mt19937 random(seed);
  const std::string sep(1, separator);
  const std::string shapes[] = {"Smith",          "",           "  ",        "\"a" + sep + "b\"",
                                "\"x\"\"y\"",     "\"l\r\nm\"", "\"cr\r\"",  "\"lf\n\"",
                                "a\"b",           "\"q\"tail",  "\"\"",      sep,
                                "\r\n",           "\r",         "\n",        "\"\r\n\r\n\"",
                                "long text here", "\"",         "\r\n\"\n\r"};
  std::string bytes;
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    bytes += shapes[random() % std::size(shapes)];
  }
  return bytes;
}

// Reading a chunk's cells in place gives each cell, its line, its row's end,
// its cut and the end or failure of the bytes as the reading from a file of
// the same bytes gives them.
TEST(CsvChunkCellsTest, CellsReadInPlaceAreThoseReadFromAFile) {
  const std::string long_cell(CsvCellReader::kLongestCell + 10, 'x');
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"nothing", ""},
      {"one row without a line end", "a,b,c"},
      {"a last CR", "a,b\r"},
      {"an empty row", "\r\n"},
      {"a quoted cell that never ends", "a,\"b\r\nc"},
      {"a quote alone at the end", "a,\""},
      {"an unquoted cell longer than a cell keeps", "a," + long_cell + ",b\n"},
      {"a quoted cell longer than a cell keeps", "\"" + long_cell + "\"tail,b\n"},
  };
  std::string behind_quote = "\"";
  behind_quote.append(long_cell, 0, long_cell.size() - 10).append("\"").append(20, 'y');
  cases.push_back({"text behind a closing quote that makes it too long", behind_quote});
  for (unsigned seed = 1; seed <= 40; ++seed) {
    cases.push_back({"random cells", RandomCells(seed, 300, ",;\t"[seed % 3])});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char separator : {',', ';', '\t'}) {
      SCOPED_TRACE(separator);
      EXPECT_EQ(CellsInPlace(c.bytes, separator, 12), CellsFromFile(c.bytes, separator, 12));
    }
  }
}

}  // namespace
}  // namespace pvx
