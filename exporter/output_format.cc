#include "exporter/output_format.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "common/little_endian.h"
#include "exporter/csv_table.h"
#include "exporter/zip_parts.h"

namespace pvx {
namespace {

struct FormatEntry {
  OutputFormat format;
  std::string_view name;  // as --format names it
  std::string_view file;  // as a sentence names a file of it
};

constexpr FormatEntry kFormats[] = {
    {OutputFormat::kDbf, "dbf", "a dBASE table"},
    {OutputFormat::kCsv, "csv", "a CSV table"},
    {OutputFormat::kVcard, "vcard", "a vCard file"},
    {OutputFormat::kXlsx, "xlsx", "an xlsx workbook"},
};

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
constexpr std::size_t kMonthAt = 2, kDayAt = 3, kCountAt = 4, kHeaderSizeAt = 8, kRecordSizeAt = 10;
constexpr std::size_t kFieldTypeAt = 11, kFieldLengthAt = 16;
constexpr std::uint8_t kHeaderEnd = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr std::string_view kFieldTypes = "CNLDMF";

std::size_t Decode16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | static_cast<std::size_t>(bytes[at + 1]) << 8;
}

// Reads the first kRecognisedPrefixSize bytes of `file`, or all of a shorter
// one, into `bytes`; returns how many, or nullopt when a read fails.
std::optional<std::size_t> ReadFirstBytes(FileSystem& files, const PosixFile& file,
                                          std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ReadResult read = files.ReadAt(file, bytes.subspan(filled), static_cast<off_t>(filled));
    if (read.error != 0) return std::nullopt;
    if (read.count == 0) break;
    filled += read.count;
  }
  return filled;
}

// Whether the table that `first_bytes` begin is as long as its header says,
// or one end-of-file mark longer.
bool IsWholeTable(FileSystem& files, const PosixFile& file,
                  std::span<const std::uint8_t> first_bytes) {
  const std::optional<std::uint64_t> length = DbfTableLength(first_bytes);
  struct stat st;
  if (!length || files.StatFile(file, st) != 0) return false;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size == *length) return true;
  std::uint8_t last[1];
  return size == *length + 1 && files.ReadAt(file, last, static_cast<off_t>(*length)).count == 1 &&
         last[0] == kEndOfFile;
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

std::string_view OutputFormatFile(OutputFormat format) {
  return std::ranges::find(kFormats, format, &FormatEntry::format)->file;
}

std::optional<std::uint64_t> DbfTableLength(std::span<const std::uint8_t> b) {
  if (b.size() < kDescriptorSize || (b[0] != 0x03 && b[0] != 0x83)) return std::nullopt;
  if (b[kMonthAt] < 1 || b[kMonthAt] > 12 || b[kDayAt] < 1 || b[kDayAt] > 31) return std::nullopt;
  std::size_t record_size = 1;  // the deletion flag
  std::size_t at = kDescriptorSize;
  for (; at < b.size() && b[at] != kHeaderEnd; at += kDescriptorSize) {
    if (b.size() - at < kDescriptorSize ||
        kFieldTypes.find(static_cast<char>(b[at + kFieldTypeAt])) == std::string_view::npos) {
      return std::nullopt;
    }
    record_size += b[at + kFieldLengthAt];
  }
  // Some programs leave a byte after the terminator inside the header.
  const std::size_t header_size = Decode16(b, kHeaderSizeAt);
  if (at == kDescriptorSize || at >= b.size() || header_size <= at ||
      header_size > at + kDescriptorSize || record_size != Decode16(b, kRecordSizeAt)) {
    return std::nullopt;
  }
  return header_size + std::uint64_t{DecodeFixed32(b.data() + kCountAt)} * record_size;
}

bool LooksLikeCsvTable(std::span<const std::uint8_t> first_bytes) {
  const std::string row = CsvHeaderRow();
  const std::string_view without_line_end = std::string_view(row).substr(0, row.size() - 2);
  return BeginsWithLine(first_bytes, without_line_end, /*any_case=*/false);
}

bool LooksLikeVcards(std::span<const std::uint8_t> first_bytes) {
  return BeginsWithLine(first_bytes, "BEGIN:VCARD", /*any_case=*/true);
}

bool FileIsOfFormat(FileSystem& files, const PosixFile& file, OutputFormat format) {
  std::array<std::uint8_t, kRecognisedPrefixSize> bytes;
  const std::optional<std::size_t> filled = ReadFirstBytes(files, file, bytes);
  if (!filled) return false;
  const std::span<const std::uint8_t> first_bytes = std::span(bytes).first(*filled);
  switch (format) {
    case OutputFormat::kDbf:
      return IsWholeTable(files, file, first_bytes);
    case OutputFormat::kCsv:
      return LooksLikeCsvTable(first_bytes);
    case OutputFormat::kVcard:
      return LooksLikeVcards(first_bytes);
    case OutputFormat::kXlsx:
      return ZipHoldsPart(files, file, kXlsxWorkbookPart);
  }
  return false;
}

}  // namespace pvx
