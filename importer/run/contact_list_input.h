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
ContactListOpening OpenContactList(InputKind kind, const ContactListSource& source);

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_CONTACT_LIST_INPUT_H_
