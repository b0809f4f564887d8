#include "exporter/output_format.h"

#include <algorithm>

#include "common/file_kind.h"

namespace pvx {
namespace {

struct FormatEntry {
  OutputFormat format;
  std::string_view name;  // as --format names it
  FileKind kind;          // what a file of it is recognised as
};

constexpr FormatEntry kFormats[] = {
    {OutputFormat::kDbf, "dbf", FileKind::kDbfTable},
    {OutputFormat::kCsv, "csv", FileKind::kCsvTable},
    {OutputFormat::kVcard, "vcard", FileKind::kVcards},
};

const FormatEntry& EntryOf(OutputFormat format) {
  return *std::ranges::find(kFormats, format, &FormatEntry::format);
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
  return FileKindName(EntryOf(format).kind);
}

bool FileIsOfFormat(FileSystem& files, const PosixFile& file, OutputFormat format) {
  FileStart start;
  if (ReadFileStart(files, file, start) != 0 || start.kind() != EntryOf(format).kind) return false;
  if (format != OutputFormat::kDbf) return true;
  // A table is replaced only as long as its header says, or one end-of-file mark longer.
  const std::uint64_t length = *DbfTableLength(start.first_bytes());
  std::uint8_t last[1];
  return start.length == length ||
         (start.length == length + 1 &&
          files.ReadAt(file, last, static_cast<off_t>(length)).count == 1 &&
          last[0] == kDbfEndOfFile);
}

}  // namespace pvx
