// The formats pvxout writes, and whether a file is of one of them, so that a
// file of any other kind is never replaced.
#ifndef PVX_EXPORTER_OUTPUT_FORMAT_H_
#define PVX_EXPORTER_OUTPUT_FORMAT_H_

#include <optional>
#include <string>
#include <string_view>

#include "common/file_system.h"
#include "common/posix_file.h"

namespace pvx {

enum class OutputFormat {
  kDbf,     // a dBASE III table (dbf_table.h)
  kCsv,     // a CSV table (csv_table.h)
  kVcard,   // vCards (vcard_file.h)
  kXlsx,    // a workbook (xlsx_workbook.h)
  kPdf,     // label sheets (pdf_labels.h)
  kLabels,  // label text that pvxin reads (labels/label_file.h)
};

// The format named "dbf", "csv", "vcard" (or "vcf"), "xlsx", "pdf" or "labels", in any case;
// nullopt for any other name.
std::optional<OutputFormat> OutputFormatNamed(std::string_view name);

// The format that a file's name ends in, in any case: ".dbf", ".csv", ".vcf" or ".vcard",
// ".xlsx", ".pdf", ".labels"; nullopt for a name that ends in none of them. A name ending in
// ".txt" is none of them: it was always a table's.
std::optional<OutputFormat> OutputFormatOfFileName(std::string_view name);

// The format that `out_name` is written in: `named` (--format) where given, otherwise the one
// its name ends in, otherwise a table. A `named` format that contradicts the name's ending is
// refused: returns why, naming both, or "" when `format` is set.
std::string ChooseOutputFormat(std::optional<OutputFormat> named, std::string_view out_name,
                               OutputFormat& format);

// The names OutputFormatNamed() takes, as "dbf, csv, vcard, xlsx, pdf, labels".
std::string OutputFormatNames();

// A file of the format, as a sentence names it: "a dBASE table", "a CSV
// table", "a vCard file", "an xlsx workbook", "a PDF document", "a label text file".
std::string_view OutputFormatFile(OutputFormat format);

// The format as the console's texts name its files, where a table's are "DBF": "CSV", "VCF",
// "XLSX", "PDF", "TXT".
std::string_view OutputFormatTag(OutputFormat format);

// Whether the file open for reading as `file` is of `format`, as
// RecogniseFile() tells (file_kind.h), and for a table, whether it is as
// long as its header says, or one byte more when that byte is the
// end-of-file mark 0x1A; a workbook is a ZIP archive that holds
// kXlsxWorkbookPart (workbook_xml.h), and label text is text that
// LooksLikeLabelText() (labels/label_file.h). Reads through `files` at fixed positions, so the
// file's offset stays. A file that cannot be read is of no format.
bool FileIsOfFormat(FileSystem& files, const PosixFile& file, OutputFormat format);
}  // namespace pvx

#endif  // PVX_EXPORTER_OUTPUT_FORMAT_H_
