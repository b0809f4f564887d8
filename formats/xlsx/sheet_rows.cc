#include "formats/xlsx/sheet_rows.h"

#include <charconv>
#include <utility>

#include "formats/xlsx/sheet_cells.h"

namespace pvx {

SheetRows::SheetRows(const WorkbookArchive& archive, const ZipEntry& part,
                     const SharedStrings& strings, Utf8LabelConverter& converter)
    : strings_(strings),
      converter_(converter),
      part_(std::make_unique<ZipPartReader>(archive.files, archive.file,
                                            archive.directory.file_size, part)),
      reader_(*part_, part.name, *this) {}

SheetRows::SheetRows(InputFile& fragment, std::string_view part_name, const SharedStrings& strings,
                     Utf8LabelConverter& converter)
    : strings_(strings),
      converter_(converter),
      reader_(fragment, nullptr, part_name, *this, /*declaring_depth=*/2),
      numbers_required_(true) {}

namespace {

// The qualified name a start tag "<x:row r=\"1\">" gives its element.
std::string_view TagName(std::string_view tag) {
  tag.remove_prefix(std::min<std::size_t>(1, tag.size()));
  return tag.substr(0, tag.find_first_of(" \t\r\n/>"));
}

}  // namespace

bool SheetRows::TakeRest(SheetRest& rest) const {
  if (root_tag_.empty() || sheet_data_tag_.empty() || after_row_.data() == nullptr) return false;
  rest.open_tags = root_tag_ + sheet_data_tag_;
  rest.close_tags =
      "</" + std::string(TagName(sheet_data_tag_)) + "></" + std::string(TagName(root_tag_)) + ">";
  rest.unparsed = after_row_;
  return true;
}

bool SheetRows::Next(SheetRow& row) {
  row.cells.clear();
  row_ = &row;
  const XmlPartReader::Status status = reader_.Run();
  row_ = nullptr;
  failure_.error = reader_.error();
  failure_.malformed = reader_.malformed();
  return status == XmlPartReader::Status::kPaused;
}

std::string SheetRows::CellName(std::uint32_t column) const {
  return ColumnLetters(column) + std::to_string(row_number_);
}

void SheetRows::Start(std::string_view name, const char** attributes) {
  if (depth_++ == 0) root_tag_ = EventBytes();
  if (name == "sheetData") {
    in_sheet_data_ = true;
    if (depth_ == 2) sheet_data_tag_ = EventBytes();
  } else if (!in_sheet_data_) {
    return;
  } else if (name == "row") {
    StartRow(attributes);
  } else if (name == "c") {
    StartCell(attributes);
  } else if (name == "v") {
    collecting_ = Collecting::kValue;
  } else if (name == "is") {
    in_inline_ = true;
  } else if (name == "rPh") {
    ++phonetic_;
  } else if (name == "t" && in_inline_ && phonetic_ == 0) {
    collecting_ = Collecting::kText;
    run_.clear();
  }
}

void SheetRows::StartRow(const char** attributes) {
  const char* number = Attribute(attributes, "r");
  if (number == nullptr && numbers_required_) {
    Fail("a row without its number");
    return;
  }
  const std::optional<std::uint32_t> row =
      number == nullptr ? std::optional(row_number_ + 1) : ParseRowNumber(number);
  if (!row || *row <= row_number_ || *row > kMostSheetRows) {
    Fail(number == nullptr ? std::string("a row beyond the last a sheet holds")
                           : "a row numbered \"" + std::string(number) +
                                 "\", which is no number of a row after the one before it");
    return;
  }
  row_number_ = *row;
  if (first_row_number_ == 0) first_row_number_ = *row;
  column_ = 0;
}

void SheetRows::StartCell(const char** attributes) {
  const char* reference = Attribute(attributes, "r");
  if (reference != nullptr) {
    const std::optional<CellPlace> place = ParseCellReference(reference);
    if (!place || place->row != row_number_) {
      Fail("a cell \"" + std::string(reference) + "\" that is no cell of row " +
           std::to_string(row_number_));
      return;
    }
    column_ = place->column;
  } else if (column_ >= kMostSheetColumns) {
    Fail("a cell beyond the last column a sheet holds");
    return;
  }
  const char* type = Attribute(attributes, "t");
  type_ = type == nullptr ? "n" : type;
  value_.clear();
  text_.clear();
}

void SheetRows::Text(std::string_view text) {
  if (collecting_ == Collecting::kNothing) return;
  std::string& into = collecting_ == Collecting::kValue ? value_ : run_;
  if (into.size() + text_.size() + text.size() > kMostCellBytes) {
    collecting_ = Collecting::kNothing;
    Fail("the cell " + CellName(column_) + " holds more than 1 MiB of text, more than is read");
    return;
  }
  into += text;
}

void SheetRows::End(std::string_view name) {
  --depth_;
  if (!in_sheet_data_) return;
  if (name == "sheetData") {
    in_sheet_data_ = false;
  } else if (name == "row") {
    if (!row_->cells.empty()) {
      row_->number = row_number_;
      after_row_ = BytesAfterEvent();
      Pause();
    }
  } else if (name == "c") {
    EndCell();
  } else if (name == "v") {
    collecting_ = Collecting::kNothing;
  } else if (name == "is") {
    in_inline_ = false;
  } else if (name == "rPh") {
    --phonetic_;
  } else if (name == "t" && collecting_ == Collecting::kText) {
    collecting_ = Collecting::kNothing;
    DecodeExcelEscapes(run_);
    text_ += run_;
  }
}

void SheetRows::EndCell() {
  const std::uint32_t column = column_++;
  if (!kept_all_ && (column >= kept_.size() || !kept_[column])) return;
  if (row_number_ <= skip_through_) return;
  std::string text;
  bool number = false;
  if (CellText(column, text, number) && !text.empty()) {
    row_->cells.push_back({column, std::move(text), number});
  }
}

bool SheetRows::CellText(std::uint32_t column, std::string& text, bool& number) {
  if (type_ == "s") {
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(value_.data(), value_.data() + value_.size(), index);
    const std::optional<std::string_view> shared =
        error == std::errc() && end == value_.data() + value_.size() ? strings_.Get(index)
                                                                     : std::nullopt;
    if (!shared) {
      Fail("the cell " + CellName(column) + " names shared string \"" + value_ +
           "\", and there are " + std::to_string(strings_.size()));
      return false;
    }
    text = *shared;
    return true;
  }
  if (type_ == "b") {
    text = value_.empty() ? "" : value_ == "0" ? "FALSE" : "TRUE";
    return true;
  }
  if (type_ == "n") {
    number = !value_.empty();
    text = number ? ShownNumber(value_) : "";
    return true;
  }
  // Inline strings, formulas' text, errors and dates: their text.
  text = type_ == "inlineStr" ? std::move(text_) : std::move(value_);
  if (type_ != "inlineStr") DecodeExcelEscapes(text);
  ConvertUtf8Text(text, converter_);
  return true;
}

}  // namespace pvx
