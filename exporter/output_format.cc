#include "exporter/output_format.h"

#include <algorithm>

#include "common/option_names.h"
#include "formats/file_kind.h"
#include "formats/labels/label_file.h"
#include "formats/xlsx/workbook_xml.h"
#include "formats/xlsx/zip_parts.h"

namespace pvx {
namespace {

struct FormatEntry {
  OutputFormat format;
  std::string_view name;  // as --format names it
  FileKind kind;          // what a file of it is recognised as
  std::string_view tag;   // as the console's texts name its files
  // Another name for it, both in --format and as the ending of a file's name.
  std::string_view other_name;
  // As a sentence names a file of it, where the kind's own name says too little.
  std::string_view file = {};
};

constexpr FormatEntry kFormats[] = {
    {OutputFormat::kDbf, "dbf", FileKind::kDbfTable, "DBF", ""},
    {OutputFormat::kCsv, "csv", FileKind::kCsvTable, "CSV", ""},
    {OutputFormat::kVcard, "vcard", FileKind::kVcards, "VCF", "vcf"},
    {OutputFormat::kXlsx, "xlsx", FileKind::kZip, "XLSX", "", "an xlsx workbook"},
    {OutputFormat::kPdf, "pdf", FileKind::kPdf, "PDF", ""},
    {OutputFormat::kLabels, "labels", FileKind::kText, "TXT", "", "a label text file"},
};

const FormatEntry& EntryOf(OutputFormat format) {
  return *std::ranges::find(kFormats, format, &FormatEntry::format);
}

// The entry called `name` in any case, or nullptr.
const FormatEntry* EntryNamed(std::string_view name) {
  const auto entry = std::ranges::find_if(kFormats, [name](const FormatEntry& e) {
    return IsNameInAnyCase(name, e.name) ||
           (!e.other_name.empty() && IsNameInAnyCase(name, e.other_name));
  });
  return entry == std::end(kFormats) ? nullptr : entry;
}

}  // namespace

std::optional<OutputFormat> OutputFormatNamed(std::string_view name) {
  const FormatEntry* const entry = EntryNamed(name);
  if (entry == nullptr) return std::nullopt;
  return entry->format;
}

std::optional<OutputFormat> OutputFormatOfFileName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // ".csv" alone, or a dot in a folder's name, names no ending.
  if (dot == std::string_view::npos || dot == 0 || name[dot - 1] == '/' ||
      name.find('/', dot) != std::string_view::npos) {
    return std::nullopt;
  }
  return OutputFormatNamed(name.substr(dot + 1));
}

std::string ChooseOutputFormat(std::optional<OutputFormat> named, std::string_view out_name,
                               OutputFormat& format) {
  const std::optional<OutputFormat> of_name = OutputFormatOfFileName(out_name);
  if (named && of_name && *named != *of_name) {
    return "its name is that of " + std::string(OutputFormatFile(*of_name)) +
           ", but --format=" + std::string(EntryOf(*named).name) + " writes " +
           std::string(OutputFormatFile(*named));
  }
  format = named.value_or(of_name.value_or(OutputFormat::kDbf));
  return "";
}

std::string OutputFormatNames() { return JoinedNames(kFormats, &FormatEntry::name); }

std::string_view OutputFormatFile(OutputFormat format) {
  const FormatEntry& entry = EntryOf(format);
  return entry.file.empty() ? FileKindName(entry.kind) : entry.file;
}

std::string_view OutputFormatTag(OutputFormat format) { return EntryOf(format).tag; }

bool FileIsOfFormat(FileSystem& files, const PosixFile& file, OutputFormat format) {
  FileStart start;
  if (ReadFileStart(files, file, start) != 0 || start.kind() != EntryOf(format).kind) return false;
  // Text is replaced by labels only where it is label text, not someone's notes.
  if (format == OutputFormat::kLabels) return LooksLikeLabelText(start.first_bytes());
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
