#include "formats/labels/label_file.h"

#include <algorithm>
#include <optional>

#include "common/byte_scan.h"

namespace pvx {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// pvxin drops it wherever it stands.
constexpr char kDroppedMark = ',';

bool AllDigits(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The word at the end of a city line that pvxin reads a ZIP code or a ZIP+4 from.
bool IsZipWord(std::string_view word) {
  if (word == kNoZipCode) return true;
  if (word.size() == 5 || word.size() == 9) return AllDigits(word);
  if (word.size() != 10 || word[5] != '-') return false;
  const std::string_view zip_code = word.substr(0, 5);
  return (AllDigits(zip_code) || zip_code == kNoZipCode) && AllDigits(word.substr(6));
}

// The next line of `text` from `at` on, trimmed of blanks; nullopt at the
// end of `text`, where a line may be cut off.
std::optional<std::string_view> NextLine(std::string_view text, std::size_t& at) {
  const std::size_t end = text.find_first_of("\r\n", at);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = text.substr(at, end - at);
  at = end + (text.substr(end, 2) == kLineEnd ? 2 : 1);
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string_view();
  return line.substr(first, line.find_last_not_of(' ') + 1 - first);
}

// Whether the text of `record` holds a byte from the tab to the CR, among
// them every line end: eight bytes at a time, as few records do.
bool HoldsLineEndOrTab(ContactRecordBytes record) {
  std::uint64_t marked = 0;
  for (std::size_t at = kLeadWordWidth; at < kRecordSize; at += kWordBytes) {
    const std::uint64_t word = LoadWord(record.data() + at);
    marked |= BytesBelow(word, '\r' + 1) & ~BytesBelow(word, '\t');
  }
  return marked != 0;
}

}  // namespace

std::string_view LabelBlocks::Column(ColumnIndex column) {
  const std::string_view text = text_.Text(column);
  if (!line_ends_) return text;
  column_ = text;
  std::ranges::replace(column_, '\r', ' ');
  std::ranges::replace(column_, '\n', ' ');
  return column_;
}

void LabelBlocks::AppendLine(std::string_view text) {
  if (text.empty() || text.front() == ' ') block_ += kDroppedMark;
  block_ += text;
  if (!text.empty() && text.back() == ' ') block_ += kDroppedMark;
  block_ += kLineEnd;
}

std::string_view LabelBlocks::Block(ContactRecordBytes record) {
  text_.Load(record);
  line_ends_ = HoldsLineEndOrTab(record);
  block_.clear();
  line_ = Column(kOutFirstName);
  if (!line_.empty()) line_ += ' ';
  line_ += Column(kOutLastName);
  AppendLine(line_);
  const bool notes = !text_.IsBlank(kOutNotes);
  if (notes) AppendLine(Column(kOutNotes));
  if (notes || !text_.IsBlank(kOutCompany)) AppendLine(Column(kOutCompany));
  AppendLine(Column(kOutStreet));
  line_ = Column(kOutCity);
  (line_ += ' ') += Column(kOutState);
  line_ += ' ';
  const bool zip_code = !text_.IsBlank(kOutZipCode);
  line_ += zip_code ? Column(kOutZipCode) : kNoZipCode;
  if (!text_.IsBlank(kOutZip4)) (line_ += '-') += Column(kOutZip4);
  AppendLine(line_);
  block_ += kLineEnd;
  return block_;
}

ConvertResult ConvertLabels(InputFile& in, OutputFile& out, std::uint32_t count, int code_page,
                            ProgressRow& progress, LabelLosses& losses, RecordsEnd end) {
  LabelBlocks blocks(code_page);
  if (blocks.error() != 0) return {ConvertStatus::kWriteFailed, blocks.error()};
  BufferedWriter writer(out, kConvertBufferSize);
  return ConvertEachRecord(in, writer, count, progress, end, [&](ContactRecordBytes record, auto) {
    losses.Count(LossOf(record, code_page));
    AppendText(writer, blocks.Block(record));
  });
}

bool LooksLikeLabelText(std::span<const std::uint8_t> first_bytes) {
  const std::string_view text(reinterpret_cast<const char*>(first_bytes.data()),
                              first_bytes.size());
  std::size_t at = 0;
  std::optional<std::string_view> line = NextLine(text, at);
  while (line && line->empty()) line = NextLine(text, at);
  std::string_view last_of_block;
  for (; line && !line->empty(); line = NextLine(text, at)) last_of_block = *line;
  // The first block must end, in a blank line, within the bytes looked at.
  if (!line || last_of_block.empty()) return false;
  return IsZipWord(last_of_block.substr(last_of_block.rfind(' ') + 1));
}

}  // namespace pvx
