#include "formats/csv/csv_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace pvx {
namespace {

// In the order that wins a tie.
constexpr std::array kSeparators = {',', ';', '\t'};

// The cells of the first row of `bytes` split by `separator`; nullopt when
// the row does not end within kLongestCsvHeader bytes or a quoted cell in it
// never ends.
std::optional<std::vector<std::string>> FirstRowCells(std::string bytes, char separator) {
  PrefixedInput input(std::move(bytes), nullptr);
  CsvCellReader cells(input, separator);
  std::vector<std::string> row;
  CsvCell cell;
  while (cells.Next(cell) == CsvCellReader::Status::kCell) {
    if (cells.consumed() > kLongestCsvHeader) return std::nullopt;
    row.push_back(std::move(cell.text));
    if (cell.ends_row) return row;
  }
  return std::nullopt;
}

ColumnParts ColumnsNamed(const std::vector<std::string>& names) {
  ColumnParts columns;
  for (const std::string& name : names) columns.AddColumn(name);
  return columns;
}

std::size_t KnownColumns(const ColumnParts& columns) {
  std::size_t known = 0;
  for (std::size_t column = 0; column < columns.columns(); ++column) {
    known += columns.NamesAPart(column) ? 1 : 0;
  }
  return known;
}

struct HeaderRow {
  char separator;
  std::vector<std::string> names;
};

// The first row of `head`, split by the separator that csv_reader.h says;
// nullopt when no separator splits it into a whole row.
std::optional<HeaderRow> ChooseHeaderRow(const std::string& head) {
  std::optional<HeaderRow> best;
  std::pair<std::size_t, std::size_t> best_score{0, 0};  // known cells, cells
  for (const char separator : kSeparators) {
    std::optional<std::vector<std::string>> names = FirstRowCells(head, separator);
    if (!names) continue;
    const std::pair score{KnownColumns(ColumnsNamed(*names)), names->size()};
    if (!best || score > best_score) {
      best = HeaderRow{separator, std::move(*names)};
      best_score = score;
    }
  }
  return best;
}

std::string Line(std::uint64_t line) { return std::to_string(line); }

}  // namespace

// The most bytes of the rows of a chunk, beside the most rows it holds: a
// chunk of long rows stays small, and a row longer is read one cell at a time.
constexpr std::size_t kMostChunkBytes = 1 << 20;

CsvCellReader::Status CsvRowContacts::NextCell(CsvCellReader& cells, CsvCellView& cell) {
  const CsvCellReader::Status status = cells.Next(cell_);
  cell = CsvCellView{cell_.text, cell_.line, cell_.ends_row, cell_.cut};
  return status;
}

template <typename Cells>
bool CsvRowContacts::ReadRow(Cells& cells, ListedContact& contact) {
  std::size_t column = 0;
  std::size_t extra_filled = 0;
  CsvCellView cell;
  do {
    if (NextCell(cells, cell) != CsvCellReader::Status::kCell) return false;
    if (cell.line != line_number_) {
      line_number_ = cell.line;
      line_ = Line(line_number_);
    }
    if (column == 0) contact.start = line_;
    if (column >= columns_.columns()) {
      extra_filled += IsFilled(cell.text) ? 1 : 0;
    } else if (columns_.NamesAPart(column)) {
      columns_.Put(column, cell.text, line_, contact);
      if (cell.cut) {
        contact.Note(columns_.name(column) +
                     " was longer than 1 MiB; only its first 1 MiB was read");
      }
    }
    ++column;
  } while (!cell.ends_row);
  if (extra_filled > 0) {
    contact.Note("the row has " + std::to_string(column - columns_.columns()) +
                 " cells more than the header row; they were left out");
  }
  return true;
}

template <typename Cells>
bool CsvRowContacts::NextOf(Cells& cells, ListedContact& contact, std::uint64_t& skipped) {
  for (;;) {
    columns_.BeginRow(contact);
    if (!ReadRow(cells, contact)) return false;
    if (columns_.FinishRow(contact)) return true;
    ++skipped;
  }
}

bool CsvRowContacts::Next(CsvCellReader& cells, ListedContact& contact, std::uint64_t& skipped) {
  return NextOf(cells, contact, skipped);
}

bool CsvRowContacts::Next(CsvChunkCells& cells, ListedContact& contact, std::uint64_t& skipped) {
  return NextOf(cells, contact, skipped);
}

CsvListReader::CsvListReader(std::unique_ptr<InputFile> input, char separator, ColumnParts columns)
    : input_(std::move(input)),
      separator_(separator),
      cells_(std::make_unique<CsvCellReader>(*input_, separator)),
      rows_(std::move(columns)) {
  // The header row, already read once to choose the separator.
  CsvCell cell;
  while (cells_->Next(cell) == CsvCellReader::Status::kCell && !cell.ends_row) {
  }
}

bool CsvListReader::Next(ListedContact& contact) { return rows_.Next(*cells_, contact, skipped_); }

bool CsvListReader::ReadChunk(ContactChunk& chunk, std::size_t contacts) {
  if (chunks_ended_) return false;
  chunk.bytes.clear();
  chunk.first = cells_->line();
  std::string unfinished;
  const CsvCellReader::Rows rows =
      cells_->TakeRows(chunk.bytes, contacts, kMostChunkBytes, unfinished);
  if (rows == CsvCellReader::Rows::kUnfinished) {
    // The cell reader has nothing buffered behind the row it gave back.
    const std::uint64_t line = cells_->line();
    rest_ = std::make_unique<PrefixedInput>(std::move(unfinished), input_.get());
    cells_ = std::make_unique<CsvCellReader>(*rest_, separator_, line);
  }
  chunks_ended_ = rows != CsvCellReader::Rows::kMore;
  return !chunk.bytes.empty();
}

namespace {

// A chunk's rows, each made a contact as CsvListReader::Next() makes it, its
// cells read in place: a chunk is whole rows.
class CsvChunkContacts : public ChunkContacts {
 public:
  CsvChunkContacts(char separator, ColumnParts columns)
      : cells_(separator), rows_(std::move(columns)) {}

  void Begin(ContactChunk& chunk) override {
    chunk_ = &chunk;
    chunk.skipped = 0;
    chunk.deleted = 0;
    cells_.Reset(chunk.bytes, chunk.first);
  }
  bool Next(ListedContact& contact) override {
    return rows_.Next(cells_, contact, chunk_->skipped);
  }

 private:
  CsvChunkCells cells_;
  CsvRowContacts rows_;
  ContactChunk* chunk_ = nullptr;
};

}  // namespace

std::unique_ptr<ChunkContacts> CsvListReader::ChunkReader() const {
  return std::make_unique<CsvChunkContacts>(separator_, rows_.columns());
}

CsvListOpening OpenCsvList(InputFile& in) {
  std::string head(kLongestCsvHeader + 1, '\0');
  const ReadResult read = ReadFull(in, {reinterpret_cast<std::uint8_t*>(head.data()), head.size()});
  if (read.error != 0) return {nullptr, read.error, {}};
  head.resize(read.count);
  if (head.empty()) return {nullptr, 0, "holds no header row: it is empty"};
  std::optional<HeaderRow> header = ChooseHeaderRow(head);
  if (!header) {
    return {nullptr, 0,
            head.size() > kLongestCsvHeader
                ? "its first row is longer than 64 KiB, too long for a header row"
                : "its first row holds a quoted field that never ends"};
  }
  ColumnParts columns = ColumnsNamed(header->names);
  if (!columns.NamesANameAStreetOrACity()) {
    return {nullptr, 0,
            "no column names a name, a street or a city; its columns: " + columns.ColumnList()};
  }
  auto input = std::make_unique<PrefixedInput>(std::move(head), &in);
  return {std::make_unique<CsvListReader>(std::move(input), header->separator, std::move(columns)),
          0,
          {}};
}

bool LooksLikeCsvHeader(std::span<const std::uint8_t> first_line) {
  std::string_view line(reinterpret_cast<const char*>(first_line.data()), first_line.size());
  line = line.substr(0, line.find_first_of("\r\n"));
  for (const char separator : kSeparators) {
    const std::optional<std::vector<std::string>> names =
        FirstRowCells(std::string(line), separator);
    if (!names || names->size() < 3) continue;
    const ColumnParts columns = ColumnsNamed(*names);
    if (KnownColumns(columns) >= 2 && columns.NamesANameAStreetOrACity()) return true;
  }
  return false;
}

}  // namespace pvx
