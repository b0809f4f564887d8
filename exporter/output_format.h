// The formats pvxout writes, and how a file that is already there is told to
// be of one of them, so that a file of any other kind is never replaced.
#ifndef PVX_EXPORTER_OUTPUT_FORMAT_H_
#define PVX_EXPORTER_OUTPUT_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pvx {

enum class OutputFormat {
  kDbf,    // a dBASE III table (dbf_table.h)
  kCsv,    // a CSV table (csv_table.h)
  kVcard,  // vCards (vcard_file.h)
};

// The format named "dbf", "csv" or "vcard"; nullopt for any other name.
std::optional<OutputFormat> OutputFormatNamed(std::string_view name);

// The names OutputFormatNamed() takes, as "dbf, csv, vcard".
std::string OutputFormatNames();

// The format's name in a sentence: "DBF", "CSV", "vCard".
std::string_view OutputFormatTitle(OutputFormat format);

// How many of a file's first bytes the recognisers below look at, at most:
// the header of a dBASE III table of 128 fields, the most it may have.
inline constexpr std::size_t kRecognisedPrefixSize = 32 + 128 * 32 + 1;

// Whether `first_bytes`, the first kRecognisedPrefixSize bytes of a file or
// all of a shorter one, begin a valid dBASE III table header: version byte
// 0x03 (or 0x83, with a memo file), a month and a day that can be, field
// descriptors of the dBASE III types ending in 0x0D within the header's
// length, and a record length of the fields' lengths and the deletion flag.
bool LooksLikeDbfTable(std::span<const std::uint8_t> first_bytes);

// Whether they begin with the header row that CsvHeaderRow() gives, its line
// ended in CR LF or in LF alone.
bool LooksLikeCsvTable(std::span<const std::uint8_t> first_bytes);

// Whether they begin with the line BEGIN:VCARD, in any case, ended in CR LF
// or in LF alone.
bool LooksLikeVcards(std::span<const std::uint8_t> first_bytes);

// Whether the file at `path` is, by its first bytes, of `format`; false when
// it cannot be read. A FIFO is opened without waiting for a writer.
bool FileLooksLike(const std::string& path, OutputFormat format);

}  // namespace pvx

#endif  // PVX_EXPORTER_OUTPUT_FORMAT_H_
