// The formats pvxout writes, and how a file is told to be of one of them, so
// that a file of any other kind is never replaced and a table is never taken
// for a contact record file.
#ifndef PVX_EXPORTER_OUTPUT_FORMAT_H_
#define PVX_EXPORTER_OUTPUT_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/file_system.h"
#include "common/posix_file.h"

namespace pvx {

enum class OutputFormat {
  kDbf,    // a dBASE III table (dbf_table.h)
  kCsv,    // a CSV table (csv_table.h)
  kVcard,  // vCards (vcard_file.h)
  kXlsx,   // a workbook (xlsx_workbook.h)
};

// The format named "dbf", "csv", "vcard" or "xlsx"; nullopt for any other name.
std::optional<OutputFormat> OutputFormatNamed(std::string_view name);

// The names OutputFormatNamed() takes, as "dbf, csv, vcard, xlsx".
std::string OutputFormatNames();

// A file of the format, as a sentence names it: "a dBASE table", "a CSV
// table", "a vCard file", "an xlsx workbook".
std::string_view OutputFormatFile(OutputFormat format);

// How many of a file's first bytes the recognisers below look at, at most:
// the header of a dBASE III table of 128 fields, the most it may have.
inline constexpr std::size_t kRecognisedPrefixSize = 32 + 128 * 32 + 1;

// The length in bytes of the dBASE III table that `first_bytes` (the first
// kRecognisedPrefixSize bytes of a file, or all of a shorter one) begin:
// the header and the records it counts. nullopt unless they begin a valid
// header: version byte 0x03 (or 0x83, with a memo file), a month and a day
// that can be, field descriptors of the dBASE III types ending in the
// terminator 0x0D, a header length that ends within one descriptor after
// the terminator, and a record length of the fields' lengths and the
// deletion flag.
std::optional<std::uint64_t> DbfTableLength(std::span<const std::uint8_t> first_bytes);

// Whether they begin with the header row that CsvHeaderRow() gives, its line
// ended in CR LF or in LF alone.
bool LooksLikeCsvTable(std::span<const std::uint8_t> first_bytes);

// Whether they begin with the line BEGIN:VCARD, in any case, ended in CR LF
// or in LF alone.
bool LooksLikeVcards(std::span<const std::uint8_t> first_bytes);

// Whether the file open for reading as `file` is of `format`: a table by its
// first bytes and by its length, which must be DbfTableLength() or one byte
// more when that byte is the end-of-file mark 0x1A; CSV and vCards by their
// first line; a workbook as a ZIP archive that holds kXlsxWorkbookPart
// (zip_parts.h). Reads through `files` at fixed positions, so the file's offset
// stays. A file that cannot be read is of no format.
bool FileIsOfFormat(FileSystem& files, const PosixFile& file, OutputFormat format);

}  // namespace pvx

#endif  // PVX_EXPORTER_OUTPUT_FORMAT_H_
