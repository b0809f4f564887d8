#include "formats/csv/csv_table.h"

#include <algorithm>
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

void AppendField(BufferedWriter& writer, std::string_view text) {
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
    for (std::size_t field = 0; field < kContactColumns.size(); ++field) {
      if (field > 0) AppendText(writer, ",");
      AppendField(writer, text.Text(static_cast<ColumnIndex>(field)));
    }
    AppendText(writer, kRowEnd);
  });
}

}  // namespace pvx
