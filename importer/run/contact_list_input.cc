#include "importer/run/contact_list_input.h"

#include <cerrno>

#include "formats/csv/csv_reader.h"
#include "formats/dbf/dbf_reader.h"
#include "formats/vcard/vcard_reader.h"
#include "formats/xlsx/xlsx_reader.h"

namespace pvx {
namespace {

constexpr std::string_view kNotReadReason = ", not a label file or a contact list";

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

ContactListOpening OpenContactList(InputKind kind, const ContactListSource& source) {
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

}  // namespace pvx
