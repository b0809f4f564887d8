#include "formats/xlsx/xlsx_reader.h"

#include <algorithm>
#include <utility>

#include "common/usable_cpus.h"
#include "formats/column_parts.h"
#include "formats/xlsx/sheet_cells.h"

namespace pvx {
namespace {

// The digits a ZIP code's column and a ZIP+4's hold; 0 for other columns.
std::size_t ZipDigits(ContactPart part) {
  return part == kPartZipCode ? 5 : part == kPartZip4 ? 4 : 0;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool NamesContact(ContactPart part) {
  return part == kPartLastName || part == kPartFirstName || part == kPartFullName ||
         part == kPartStreet || part == kPartCity;
}

// As for the other lists: a tab is text, which pvxin keeps in a record.
bool IsBlankText(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == ' '; });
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
    columns_.push_back({cell.column, *meaning, cell.text});
    if (kept.size() <= cell.column) kept.resize(cell.column + 1);
    kept[cell.column] = true;
  }
  if (header.cells.empty())
    return "the sheet " + prefix_.substr(0, prefix_.size() - 1) + " is empty";
  if (!names_contact) {
    return "the first row of " + prefix_.substr(0, prefix_.size() - 1) +
           " names no name, street or city column; its columns are: " + found;
  }
  std::ranges::stable_sort(columns_, {}, &Column::column);
  kept_columns_ = kept;
  rows_->KeepColumns(std::move(kept));
  last_row_ = header.number;
  return std::nullopt;
}

void XlsxListReader::Place(const Column& column, std::string text, std::uint32_t row,
                           ListedContact& contact) {
  const ContactPart part = column.meaning.part;
  std::string& into = contact.text[part];
  if (into.empty()) {
    into = std::move(text);
    contact.where[part] = prefix_ + ColumnLetters(column.column) + std::to_string(row);
  } else if (!column.meaning.joined_by.empty()) {
    // Cells that name one shared string may be many: the part is bounded as in a CSV table.
    if (into.size() + column.meaning.joined_by.size() + text.size() > ColumnParts::kLongestJoined) {
      contact.Note(column.name + " was left out: its part was longer than 1 MiB");
      return;
    }
    into.append(column.meaning.joined_by).append(text);
  }
}

void XlsxListReader::Fill(const SheetRow& row, ListedContact& contact) {
  // Each column's cell, the rows' cells being few and in the columns' order.
  std::vector<const SheetCell*> cells(columns_.size(), nullptr);
  for (const SheetCell& cell : row.cells) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i].column == cell.column) cells[i] = &cell;
    }
  }
  // A part's own columns first, then those that go behind it.
  for (const bool joined : {false, true}) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Column& column = columns_[i];
      if (cells[i] == nullptr || column.meaning.joined_by.empty() == joined) continue;
      std::string text = cells[i]->text;
      const std::size_t digits = ZipDigits(column.meaning.part);
      if (cells[i]->number && AllDigits(text) && text.size() < digits) {
        const std::string padded = std::string(digits - text.size(), '0') + text;
        contact.Note(column.name + " was the number " + text + ", read as " + padded);
        text = padded;
      }
      Place(column, std::move(text), row.number, contact);
    }
  }
}

void XlsxListReader::ReadOnParallel(std::size_t workers) {
  SheetRest rest;
  if (workers == 0 || !rows_->TakeRest(rest)) return;
  parallel_rows_ =
      std::make_unique<ParallelSheetRows>(std::move(rows_), std::move(rest), last_row_, archive_,
                                          *part_, strings_, kept_columns_, converter_, workers);
}

bool XlsxListReader::Next(ListedContact& contact) {
  contact.Clear();
  if (rows_ == nullptr && parallel_rows_ == nullptr) return false;
  while (parallel_rows_ ? parallel_rows_->Next(row_) : rows_->Next(row_)) {
    Fill(row_, contact);
    if (std::ranges::all_of(contact.text, IsBlankText)) {
      contact.Clear();
      continue;
    }
    skipped_ += row_.number - last_row_ - 1;
    last_row_ = row_.number;
    contact.start = prefix_ + "A" + std::to_string(row_.number);
    return true;
  }
  failure_ = parallel_rows_ ? parallel_rows_->failure() : rows_->failure();
  return false;
}

std::size_t DefaultSheetWorkers() {
  // The CPUs this process may run on (taskset, a container's limit), one
  // for the calling thread and one for the inflating thread; at most
  // kMostSheetWorkers, as each holds chunks of the ring in memory.
  const auto cpus = static_cast<std::size_t>(UsableCpus());
  return cpus <= 1 ? 0 : std::clamp<std::size_t>(cpus - 2, 1, kMostSheetWorkers);
}

std::unique_ptr<XlsxListReader> OpenXlsxList(FileSystem& files, const PosixFile& file,
                                             std::string_view sheet_name, std::string* refusal,
                                             std::size_t workers) {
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
  reader->ReadOnParallel(workers);
  return reader;
}

}  // namespace pvx
