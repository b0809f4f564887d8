#include "importer/run/contact_list_input.h"

#include <algorithm>
#include <cerrno>

#include "formats/code_page_437.h"
#include "formats/csv/csv_reader.h"
#include "formats/dbf/dbf_reader.h"
#include "formats/vcard/vcard_reader.h"
#include "formats/xlsx/workbook_xml.h"
#include "formats/xlsx/xlsx_reader.h"
#include "formats/xlsx/zip_parts.h"
#include "importer/run/label_reading.h"

namespace pvx {
namespace {

constexpr std::string_view kNotReadReason = ", not a label file or a contact list";
constexpr std::string_view kZipFromStreamReason = "is a ZIP archive; ";

// The reader of a list of `kind`, as its format opens it.
ContactListOpening OpenReader(InputKind kind, const ContactListSource& source) {
  switch (kind) {
    case InputKind::kCsv: {
      CsvListOpening opening = OpenCsvList(source.text);
      return {std::move(opening.reader), opening.error, std::move(opening.refusal)};
    }
    case InputKind::kVcards:
      return {std::make_unique<VcardListReader>(source.text), 0, {}};
    case InputKind::kXlsx: {
      if (!source.file) return {nullptr, 0, std::string(kWorkbookFromStreamReason)};
      std::string refusal;
      std::unique_ptr<XlsxListReader> reader =
          OpenXlsxList(source.files, *source.file, source.sheet, &refusal);
      return {std::move(reader), 0, std::move(refusal)};
    }
    case InputKind::kDbf: {
      DbfListOpening opening = OpenDbfList(source.bytes);
      return {std::move(opening.reader), opening.error, std::move(opening.refusal)};
    }
    case InputKind::kLabels:
      break;
  }
  return {nullptr, EINVAL, {}};
}

}  // namespace

std::optional<InputKind> InputKindNamed(std::string_view name) {
  for (std::size_t kind = 0; kind < std::size(kInputKindNames); ++kind) {
    if (kInputKindNames[kind] == name) return static_cast<InputKind>(kind);
  }
  return std::nullopt;
}

std::string InputKindNamesInWords() {
  std::string words;
  for (std::size_t kind = 0; kind < std::size(kInputKindNames); ++kind) {
    if (kind > 0) words += kind + 1 == std::size(kInputKindNames) ? " or " : ", ";
    words += kInputKindNames[kind];
  }
  return words;
}

std::optional<InputKind> InputKindOf(FileKind kind, bool holds_workbook, std::string& refusal) {
  switch (kind) {
    // A short file without a line end is a label of one line.
    case FileKind::kEmpty:
    case FileKind::kShortRecord:
    case FileKind::kText:
      return InputKind::kLabels;
    case FileKind::kCsvTable:
    case FileKind::kCsvContacts:
      return InputKind::kCsv;
    case FileKind::kVcards:
      return InputKind::kVcards;
    case FileKind::kDbfTable:
      return InputKind::kDbf;
    case FileKind::kZip:
      if (holds_workbook) return InputKind::kXlsx;
      break;
    default:
      break;
  }
  refusal = "is " + std::string(FileKindName(kind)) + std::string(kNotReadReason);
  return std::nullopt;
}

InputRecognition RecogniseLabels(LabelSource& labels, FileSystem& files, std::size_t mark_size) {
  FileSample sample;
  std::span<const std::uint8_t> first;  // after a byte-order mark
  FileKind kind;
  if (labels.is_stream()) {
    if (const int error = labels.ReadAheadToLineEnd(); error != 0) return {{}, {}, error};
    first = labels.first_bytes();
    kind = RecogniseFile(first, first.size());
  } else {
    const auto size = static_cast<std::uint64_t>(labels.size());
    if (const int error = ReadFileSample(files, labels.file(), size, sample); error != 0) {
      return {{}, {}, error};
    }
    first = sample.start.first_bytes().subspan(mark_size);
    kind = RecogniseFile(first, size - mark_size, sample.last_bytes());
  }
  // Records whose text holds a NUL or a Ctrl-Z were written by no contact
  // program: label text of another kind, a file of NULs say.
  if (kind == FileKind::kContactRecords &&
      TextFieldsHoldNulOrEnd(first.first(std::min(first.size(), kRecordSize)))) {
    kind = FileKind::kText;
  }
  if (kind == FileKind::kZip && labels.is_stream()) {
    return {{}, std::string(kZipFromStreamReason) + std::string(kWorkbookFromStreamReason), 0};
  }
  const bool holds_workbook =
      kind == FileKind::kZip && ZipHoldsPart(files, labels.file(), kXlsxWorkbookPart);
  InputRecognition recognition;
  recognition.kind = InputKindOf(kind, holds_workbook, recognition.refusal);
  return recognition;
}

ContactListOpening OpenContactList(InputKind kind, const ContactListSource& source) {
  ContactListOpening opening = OpenReader(kind, source);
  // A list that cannot be read from its start (a workbook that is no ZIP
  // archive) is refused before the contact file is touched, too.
  if (opening.reader && opening.reader->error() != 0) {
    return {nullptr, opening.reader->error(), {}};
  }
  if (opening.reader && !opening.reader->malformed().empty()) {
    return {nullptr, 0, opening.reader->malformed()};
  }
  return opening;
}

void TellOfList(const ContactListReader& list, LabelReport& report) {
  if (const LetterCounts* letters = list.converted_letters()) {
    if (const std::string words = LetterCountsInWords(*letters, std::nullopt); !words.empty()) {
      report.NoteFile(words, "charset");
    }
  }
  if (const std::vector<std::string> unknown = list.unknown_columns(); !unknown.empty()) {
    // The columns' names are the list's text, in code page 437.
    std::string words = "read no field from ";
    for (std::size_t i = 0; i < unknown.size(); ++i) {
      if (i > 0) words += ", ";
      AppendCodePage437AsUtf8(words, unknown[i]);
    }
    report.NoteFile(words, "unknown-columns");
  }
  if (const std::uint64_t skipped = list.skipped(); skipped > 0) {
    report.NoteFile(std::to_string(skipped) + (skipped == 1 ? " contact" : " contacts") +
                        " that held nothing passed over",
                    "empty-contacts");
  }
}

std::string NotedContactsInWords(std::uint64_t noted, std::uint64_t contacts) {
  return std::to_string(noted) + " of " + std::to_string(contacts) +
         (contacts == 1 ? " contact" : " contacts") + " noted; --report names them";
}

}  // namespace pvx
