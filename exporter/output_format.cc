#include "exporter/output_format.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "common/file.h"
#include "exporter/csv_table.h"

namespace pvx {
namespace {

struct FormatEntry {
  OutputFormat format;
  std::string_view name;   // as --format names it
  std::string_view title;  // as a sentence names it
  bool (*looks_like)(std::span<const std::uint8_t> first_bytes);
};

constexpr FormatEntry kFormats[] = {
    {OutputFormat::kDbf, "dbf", "DBF", &LooksLikeDbfTable},
    {OutputFormat::kCsv, "csv", "CSV", &LooksLikeCsvTable},
    {OutputFormat::kVcard, "vcard", "vCard", &LooksLikeVcards},
};

const FormatEntry& EntryOf(OutputFormat format) {
  return *std::ranges::find(kFormats, format, &FormatEntry::format);
}

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Whether `bytes` begin with the line `line`, ended in CR LF or LF;
// letters are compared in any case when `any_case` is set.
bool BeginsWithLine(std::span<const std::uint8_t> bytes, std::string_view line, bool any_case) {
  const std::string_view text = AsText(bytes);
  if (text.size() < line.size()) return false;
  const auto same = [any_case](char a, char b) {
    return any_case ? std::toupper(static_cast<unsigned char>(a)) ==
                          std::toupper(static_cast<unsigned char>(b))
                    : a == b;
  };
  if (!std::equal(line.begin(), line.end(), text.begin(), same)) return false;
  const std::string_view rest = text.substr(line.size());
  return rest.starts_with("\r\n") || rest.starts_with('\n');
}

// The parts of a dBASE III header: the table descriptor, then one field descriptor per field.
constexpr std::size_t kDescriptorSize = 32;
constexpr std::size_t kMonthAt = 2, kDayAt = 3, kHeaderSizeAt = 8, kRecordSizeAt = 10;
constexpr std::size_t kFieldTypeAt = 11, kFieldLengthAt = 16;
constexpr std::uint8_t kHeaderEnd = 0x0D;
constexpr std::string_view kFieldTypes = "CNLDMF";

std::size_t Decode16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | static_cast<std::size_t>(bytes[at + 1]) << 8;
}

}  // namespace

std::optional<OutputFormat> OutputFormatNamed(std::string_view name) {
  const auto entry = std::ranges::find(kFormats, name, &FormatEntry::name);
  if (entry == std::end(kFormats)) return std::nullopt;
  return entry->format;
}

std::string OutputFormatNames() {
  std::string names;
  for (const FormatEntry& entry : kFormats) {
    if (!names.empty()) names += ", ";
    names += entry.name;
  }
  return names;
}

std::string_view OutputFormatTitle(OutputFormat format) { return EntryOf(format).title; }

bool LooksLikeDbfTable(std::span<const std::uint8_t> b) {
  if (b.size() < kDescriptorSize || (b[0] != 0x03 && b[0] != 0x83)) return false;
  if (b[kMonthAt] < 1 || b[kMonthAt] > 12 || b[kDayAt] < 1 || b[kDayAt] > 31) return false;
  std::size_t record_size = 1;  // the deletion flag
  std::size_t at = kDescriptorSize;
  for (; at < b.size() && b[at] != kHeaderEnd; at += kDescriptorSize) {
    if (b.size() - at < kDescriptorSize) return false;
    if (kFieldTypes.find(static_cast<char>(b[at + kFieldTypeAt])) == std::string_view::npos) {
      return false;
    }
    record_size += b[at + kFieldLengthAt];
  }
  return at > kDescriptorSize && at < b.size() && at < Decode16(b, kHeaderSizeAt) &&
         record_size == Decode16(b, kRecordSizeAt);
}

bool LooksLikeCsvTable(std::span<const std::uint8_t> first_bytes) {
  const std::string row = CsvHeaderRow();
  const std::string_view without_line_end = std::string_view(row).substr(0, row.size() - 2);
  return BeginsWithLine(first_bytes, without_line_end, /*any_case=*/false);
}

bool LooksLikeVcards(std::span<const std::uint8_t> first_bytes) {
  return BeginsWithLine(first_bytes, "BEGIN:VCARD", /*any_case=*/true);
}

bool FileLooksLike(const std::string& path, OutputFormat format) {
  int error = 0;
  PosixFile file = PosixFile::Open(path, O_RDONLY | O_NONBLOCK, 0, error);
  if (!file.is_open()) return false;
  std::array<std::uint8_t, kRecognisedPrefixSize> bytes;
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ReadResult read = file.Read(std::span(bytes).subspan(filled));
    if (read.error != 0) return false;
    if (read.count == 0) break;
    filled += read.count;
  }
  return EntryOf(format).looks_like(std::span(bytes).first(filled));
}

}  // namespace pvx
