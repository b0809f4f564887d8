#include "formats/csv/csv_table.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "formats/contact_text.h"

namespace pvx {
namespace {

constexpr std::string_view kRowEnd = "\r\n";

// The first row ends within the first contact record's text fields, so that
// the recogniser tells a CSV table from a contact record file by it.
constexpr std::size_t CsvColumnNamesSize() {
  std::size_t size = kContactColumns.size() - 1;  // the commas
  for (const ContactColumn& column : kContactColumns) size += column.field.name.size();
  return size;
}
static_assert(CsvColumnNamesSize() + kRowEnd.size() <= kRecordSize - kLeadWordWidth);

// The text holds no control characters but tabs and line breaks (ContactText).
bool NeedsQuotes(std::string_view text) {
  return std::ranges::any_of(
      text, [](char c) { return c == ',' || c == '"' || c == '\t' || c == '\r' || c == '\n'; });
}

template <typename Out>
void AppendField(Out& writer, std::string_view text) {
  if (!NeedsQuotes(text)) {
    AppendText(writer, text);
    return;
  }
  AppendText(writer, "\"");
  for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos;) {
    AppendText(writer, text.substr(0, quote + 1));
    AppendText(writer, "\"");
    text.remove_prefix(quote + 1);
  }
  AppendText(writer, text);
  AppendText(writer, "\"");
}

// The row of the record loaded into `text`, its CR LF included.
template <typename Out>
void AppendRow(Out& out, ContactText& text) {
  for (std::size_t field = 0; field < kContactColumns.size(); ++field) {
    if (field > 0) AppendText(out, ",");
    AppendField(out, text.Text(static_cast<ColumnIndex>(field)));
  }
  AppendText(out, kRowEnd);
}

class CsvRowText final : public RecordText {
 public:
  using RecordText::RecordText;
  void Append(ContactRecordBytes record, std::uint64_t, ChunkText& out) override {
    text_.Load(record);
    AppendRow(out, text_);
  }
};

}  // namespace

std::string CsvColumnNames() {
  std::string row;
  for (const ContactColumn& column : kContactColumns) {
    if (!row.empty()) row += ',';
    row += column.field.name;
  }
  return row;
}

std::string CsvHeaderRow() { return CsvColumnNames() += kRowEnd; }

ConvertResult ConvertCsv(InputFile& in, OutputFile& out, std::uint32_t count, int code_page,
                         ProgressRow& progress, RecordsEnd end) {
  ContactText text(code_page);
  if (text.error() != 0) return {ConvertStatus::kWriteFailed, text.error()};
  BufferedWriter writer(out, kConvertBufferSize);
  AppendText(writer, CsvHeaderRow());
  return ConvertEachRecord(in, writer, count, progress, end, [&](ContactRecordBytes record, auto) {
    text.Load(record);
    AppendRow(writer, text);
  });
}

ConvertResult ConvertCsvInChunks(InputFile& in, OutputFile& out, std::uint32_t count, int code_page,
                                 ProgressRow& progress, RecordsEnd end,
                                 const TextOptions& options) {
  if (options.workers == 0) return ConvertCsv(in, out, count, code_page, progress, end);
  return ConvertTextInChunks(in, out, count, progress, end, options, CsvHeaderRow(),
                             [&] { return std::make_unique<CsvRowText>(code_page); });
}

}  // namespace pvx
