#include "formats/xlsx/xlsx_reader.h"

#include <algorithm>
#include <utility>

#include "common/usable_cpus.h"
#include "formats/column_parts.h"
#include "formats/xlsx/sheet_cells.h"

namespace pvx {
namespace {

bool NamesContact(ContactPart part) {
  return part == kPartLastName || part == kPartFirstName || part == kPartFullName ||
         part == kPartStreet || part == kPartCity;
}

}  // namespace

XlsxListReader::XlsxListReader(FileSystem& files, const PosixFile& file)
    : archive_{files, file, {}} {}

bool XlsxListReader::Open(std::string_view sheet_name) {
  archive_.directory = ReadZipDirectory(archive_.files, archive_.file);
  failure_.error = archive_.directory.error;
  failure_.malformed = archive_.directory.malformed;
  if (failure_.failed() || !FindSheet(archive_, sheet_name, sheet_, failure_)) return false;
  prefix_ = SheetPrefix(sheet_.name);
  ConvertUtf8Text(prefix_, converter_);
  if (!sheet_.shared_strings_part.empty() &&
      !strings_.Load(archive_, sheet_.shared_strings_part, converter_, failure_)) {
    return false;
  }
  const ZipEntry* part = archive_.directory.Find(sheet_.part);
  if (part == nullptr) {
    failure_.malformed =
        "no workbook: it has no part " + sheet_.part + ", its sheet " + sheet_.name;
    return false;
  }
  part_ = part;
  rows_ = std::make_unique<SheetRows>(archive_, *part, strings_, converter_);
  return true;
}

std::optional<std::string> XlsxListReader::TakeHeader(const SheetRow& header) {
  std::string found;
  bool names_contact = false;
  std::vector<bool> kept;
  std::vector<SheetContacts::Column> columns;
  for (const SheetCell& cell : header.cells) {
    const std::optional<ColumnMeaning> meaning = MeaningOfColumn(cell.text);
    found += (found.empty() ? "" : ", ") + cell.text;
    if (!meaning) {
      if (std::ranges::find(unknown_columns_, cell.text) == unknown_columns_.end()) {
        unknown_columns_.push_back(cell.text);
      }
      continue;
    }
    names_contact = names_contact || NamesContact(meaning->part);
    columns.push_back({cell.column, *meaning, cell.text});
    if (kept.size() <= cell.column) kept.resize(cell.column + 1);
    kept[cell.column] = true;
  }
  if (header.cells.empty())
    return "the sheet " + prefix_.substr(0, prefix_.size() - 1) + " is empty";
  if (!names_contact) {
    return "the first row of " + prefix_.substr(0, prefix_.size() - 1) +
           " names no name, street or city column; its columns are: " + found;
  }
  std::ranges::stable_sort(columns, {}, &SheetContacts::Column::column);
  contacts_.Set(prefix_, std::move(columns));
  kept_columns_ = kept;
  rows_->KeepColumns(std::move(kept));
  last_row_ = header.number;
  return std::nullopt;
}

void XlsxListReader::ReadOnParallel(std::size_t workers, std::size_t least_piece_bytes) {
  SheetRest rest;
  if (workers == 0 || !rows_->TakeRest(rest)) return;
  parallel_rows_ = std::make_unique<ParallelSheetRows>(
      std::move(rows_), std::move(rest), last_row_, archive_, *part_, strings_, kept_columns_,
      contacts_, converter_, workers, least_piece_bytes);
}

bool XlsxListReader::Next(ListedContact& contact) {
  contact.Clear();
  std::uint32_t row = 0;
  bool given = false;
  if (parallel_rows_ != nullptr) {
    given = parallel_rows_->Next(contact, row);
    if (!given) failure_ = parallel_rows_->failure();
  } else if (rows_ != nullptr) {
    given = NextOfRows(contact, row);
  }
  if (!given) return false;
  skipped_ += row - last_row_ - 1;
  last_row_ = row;
  return true;
}

namespace {

// The contacts a chunk holds, given one by one.
class GivenContacts : public ChunkContacts {
 public:
  void Begin(ContactChunk& chunk) override {
    chunk_ = &chunk;
    next_ = 0;
  }
  bool Next(ListedContact& contact) override {
    if (next_ == chunk_->contact_count) return false;
    std::swap(contact, chunk_->contacts[next_++]);
    return true;
  }

 private:
  ContactChunk* chunk_ = nullptr;
  std::size_t next_ = 0;
};

}  // namespace

bool XlsxListReader::ReadChunk(ContactChunk& chunk, std::size_t contacts) {
  chunk.skipped = 0;
  chunk.contact_count = 0;
  std::uint32_t row = 0;
  // A whole chunk of the workers' at once, or else contact by contact.
  if (const std::size_t whole = parallel_rows_->TakeWholeChunk(chunk.contacts, contacts, row)) {
    chunk.contact_count = whole;
    chunk.skipped = row - last_row_ - whole;
    last_row_ = row;
    return true;
  }
  if (chunk.contacts.size() < contacts) chunk.contacts.resize(contacts);
  while (chunk.contact_count < contacts) {
    ListedContact& contact = chunk.contacts[chunk.contact_count];
    contact.Clear();
    if (!parallel_rows_->Next(contact, row)) {
      failure_ = parallel_rows_->failure();
      break;
    }
    chunk.skipped += row - last_row_ - 1;
    last_row_ = row;
    ++chunk.contact_count;
  }
  return chunk.contact_count > 0;
}

std::unique_ptr<ChunkContacts> XlsxListReader::ChunkReader() const {
  return std::make_unique<GivenContacts>();
}

bool XlsxListReader::NextOfRows(ListedContact& contact, std::uint32_t& row) {
  while (rows_->Next(row_)) {
    if (contacts_.Make(row_, contact)) {
      row = row_.number;
      return true;
    }
    contact.Clear();
  }
  failure_ = rows_->failure();
  return false;
}

std::size_t DefaultSheetWorkers() {
  // The CPUs this process may run on (taskset, a container's limit), one
  // for the calling thread and one for the thread that cuts the sheet; at most
  // kMostSheetWorkers, as each holds chunks of the ring in memory.
  const auto cpus = static_cast<std::size_t>(UsableCpus());
  return cpus <= 1 ? 0 : std::clamp<std::size_t>(cpus - 2, 1, kMostSheetWorkers);
}

std::unique_ptr<XlsxListReader> OpenXlsxList(FileSystem& files, const PosixFile& file,
                                             std::string_view sheet_name, std::string* refusal,
                                             std::size_t workers, std::size_t least_piece_bytes) {
  std::unique_ptr<XlsxListReader> reader(new XlsxListReader(files, file));
  if (!reader->Open(sheet_name)) {
    // A sheet named that the workbook does not hold is the command line's mistake, not the file's.
    if (reader->sheet_.not_found && refusal != nullptr) {
      *refusal = reader->failure_.malformed;
      return nullptr;
    }
    reader->rows_.reset();
    return reader;
  }
  SheetRow header;
  if (!reader->rows_->Next(header) && reader->rows_->failure().failed()) {
    reader->failure_ = reader->rows_->failure();
    reader->rows_.reset();
    return reader;
  }
  if (std::optional<std::string> why = reader->TakeHeader(header)) {
    if (refusal != nullptr) *refusal = std::move(*why);
    return nullptr;
  }
  reader->ReadOnParallel(workers, least_piece_bytes);
  return reader;
}

}  // namespace pvx
