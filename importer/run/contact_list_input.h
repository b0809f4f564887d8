// What pvxin reads: label text, or a contact list (a CSV table, vCards, a
// workbook, a dBASE table), told by the recogniser from the input's first
// bytes or named by --from; and the reader of a contact list, opened on
// its first bytes so that a list that cannot be read is refused before the
// contact file is touched.
#ifndef PVX_IMPORTER_RUN_CONTACT_LIST_INPUT_H_
#define PVX_IMPORTER_RUN_CONTACT_LIST_INPUT_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_system.h"
#include "common/input_output.h"
#include "common/posix_file.h"
#include "formats/contact_list.h"
#include "formats/file_kind.h"
#include "importer/rules/label_report.h"
#include "importer/run/label_source.h"

namespace pvx {

enum class InputKind { kLabels, kCsv, kVcards, kXlsx, kDbf };

// Why a workbook cannot come from a stream: it is read at the places its
// directory, at its end, names.
inline constexpr std::string_view kWorkbookFromStreamReason =
    "a workbook is read from a file, not from a stream";

// The names --from takes, in the order of InputKind.
inline constexpr std::string_view kInputKindNames[] = {"labels", "csv", "vcard", "xlsx", "dbf"};
// The kind --from names `name`; nullopt for no kind.
std::optional<InputKind> InputKindNamed(std::string_view name);
// "labels, csv, vcard, xlsx or dbf", for --help and a refusal.
std::string InputKindNamesInWords();

// What input of `kind` (the recogniser's) is read as; nullopt, with
// `refusal` set to why, for a kind pvxin does not read ("is a contact
// record file, not a label file or a contact list"). `holds_workbook` tells
// whether a ZIP archive is a workbook.
std::optional<InputKind> InputKindOf(FileKind kind, bool holds_workbook, std::string& refusal);

// What the recogniser tells of the labels of `labels`, whose first
// `mark_size` bytes are a byte-order mark: the kind they are read as, or why
// they are refused, or the errno of a failed read. A file is told by its
// first bytes after the mark and its end, a stream by its first bytes, read
// ahead to its first line end (so that labels typed one by one are not
// waited for).
struct InputRecognition {
  std::optional<InputKind> kind;
  std::string refusal;
  int error = 0;
};
InputRecognition RecogniseLabels(LabelSource& labels, FileSystem& files, std::size_t mark_size);

// The reader of a contact list of `kind` (not kLabels), and what opening it
// found.
struct ContactListOpening {
  std::unique_ptr<ContactListReader> reader;  // null when the list is refused or unread
  int error = 0;                              // the errno of a failed read
  std::string refusal;                        // why the list cannot be read
};

// Where a contact list is read from: its text as code page 437 (for CSV and
// vCards, whose character set is read as the labels' is), its bytes as they
// stand (a dBASE table, which names its own code page), and its file, read
// at fixed positions (a workbook, which only a file can hold; none for a
// stream). Each must outlive the reader.
struct ContactListSource {
  InputFile& text;
  InputFile& bytes;
  FileSystem& files;
  const PosixFile* file;
  std::string_view sheet;  // --sheet, in UTF-8; empty for the workbook's first sheet
};
// A list whose reader fails at its start (a workbook that is no ZIP archive)
// is refused as one the reader cannot open.
ContactListOpening OpenContactList(InputKind kind, const ContactListSource& source);

// Tells `report`, as notes on the file, what it has not heard of `list`
// once the list is read: the letters the reader itself wrote otherwise, the
// columns that name no field, the contacts passed over.
void TellOfList(const ContactListReader& list, LabelReport& report);

// What a run without a report says of a contact list of which `noted` of
// `contacts` contacts had something mended: "3 of 27 contacts noted;
// --report names them".
std::string NotedContactsInWords(std::uint64_t noted, std::uint64_t contacts);

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_CONTACT_LIST_INPUT_H_
