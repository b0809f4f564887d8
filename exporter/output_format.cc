#include "exporter/output_format.h"

#include <algorithm>

#include "formats/file_kind.h"
#include "formats/xlsx/workbook_xml.h"
#include "formats/xlsx/zip_parts.h"

namespace pvx {
namespace {

struct FormatEntry {
  OutputFormat format;
  std::string_view name;  // as --format names it
  FileKind kind;          // what a file of it is recognised as
  // As a sentence names a file of it, where the kind's own name says too little.
  std::string_view file = {};
};

constexpr FormatEntry kFormats[] = {
    {OutputFormat::kDbf, "dbf", FileKind::kDbfTable},
    {OutputFormat::kCsv, "csv", FileKind::kCsvTable},
    {OutputFormat::kVcard, "vcard", FileKind::kVcards},
    {OutputFormat::kXlsx, "xlsx", FileKind::kZip, "an xlsx workbook"},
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
  const FormatEntry& entry = EntryOf(format);
  return entry.file.empty() ? FileKindName(entry.kind) : entry.file;
}

bool FileIsOfFormat(FileSystem& files, const PosixFile& file, OutputFormat format) {
  FileStart start;
  if (ReadFileStart(files, file, start) != 0 || start.kind() != EntryOf(format).kind) return false;
  // A workbook is the ZIP archive whose directory lists its workbook part.
  if (format == OutputFormat::kXlsx) return ZipHoldsPart(files, file, kXlsxWorkbookPart);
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
