// Fuzzes the readers of contact lists that pvxin takes in: CSV tables,
// vCards, xlsx workbooks and dBASE tables.
//
// A workbook is read both on the calling thread alone and on two workers,
// however small the pieces its sheet is deflated in, and the two reads must
// agree as ReadXlsxBothWays() says.
//
// Input layout:
//   byte 0  bits 0-1: the reader (CSV, vCards, workbook, dBASE table);
//           bit 2: the rest is contact records to make the list of, not the list;
//           bits 3-7: the read size, 0 for the whole input in one read, else
//           that many bytes per read (a workbook is read at fixed positions);
//   rest    the list's bytes, as pvxin hands them to the reader (code page 437
//           already for the text formats), or contact record bytes.
//
// Beyond "no crash", every list read is checked for what holds of any file:
// the reader ends, after no more contacts than the file could hold; every
// part is at most as long as the reader bounds it, and has a place exactly
// when it holds text; every contact starts somewhere and holds something;
// a memory file never fails to be read; once Next() has said false it says
// so again, with the same error(), malformed() and skipped(); the unknown
// columns are named, each once. A CSV table's cells read in place, as a
// chunk's are, are those read from the file, cell for cell.
//
// Records are shaped as pvxin writes them (no control byte in a text field
// but the tab), made into the format by pvxout's writer and read back, the
// text formats through the character set conversion that pvxin puts them
// through: every contact must be its record's fields, trimmed, in file
// order, and only the records of blanks are skipped.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/contact_record.h"
#include "common/file_system.h"
#include "common/memory_file.h"
#include "common/posix_file.h"
#include "formats/code_pages.h"
#include "formats/column_parts.h"
#include "formats/csv/csv_chunk_cells.h"
#include "formats/csv/csv_reader.h"
#include "formats/csv/csv_table.h"
#include "formats/dbf/dbf_reader.h"
#include "formats/dbf/dbf_writer.h"
#include "formats/utf8_labels.h"
#include "formats/vcard/vcard_file.h"
#include "formats/vcard/vcard_properties.h"
#include "formats/vcard/vcard_reader.h"
#include "formats/xlsx/sheet_cells.h"
#include "formats/xlsx/xlsx_reader.h"
#include "formats/xlsx/xlsx_workbook.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/generated_contacts.h"
#include "tests/support/test_contacts.h"

namespace pvx {
namespace {

enum class ListKind { kCsv, kVcard, kXlsx, kDbf };

// What every contact of a list is held to.
struct Bounds {
  std::size_t longest_part;
  std::uint64_t most_contacts;
};

Bounds BoundsOf(ListKind kind, std::size_t file_size) {
  switch (kind) {
    case ListKind::kCsv:  // each row takes a byte at least, a line end
      return {ColumnParts::kLongestJoined, file_size};
    case ListKind::kVcard:  // each card its BEGIN:VCARD line
      return {kLongestVcardProperty, file_size};
    case ListKind::kXlsx:  // a sheet's rows; a part's cells are joined as in a CSV table
      static_assert(SheetRows::kMostCellBytes <= ColumnParts::kLongestJoined);
      return {ColumnParts::kLongestJoined, kMostSheetRows};
    case ListKind::kDbf:  // each record a flag byte at least
      return {ColumnParts::kLongestJoined, file_size};
  }
  __builtin_unreachable();
}

void CheckContact(const ListedContact& contact, const Bounds& bounds) {
  PVX_CHECK(!contact.start.empty());
  bool holds_text = false;
  for (std::size_t part = 0; part < kContactPartCount; ++part) {
    PVX_CHECK(contact.text[part].size() <= bounds.longest_part);
    PVX_CHECK(contact.where[part].empty() == contact.text[part].empty());
    holds_text = holds_text || !contact.text[part].empty();
  }
  PVX_CHECK(holds_text);
}

// Reads every contact of `reader`, checking each and the end.
std::vector<ListedContact> ReadAll(ContactListReader& reader, const Bounds& bounds) {
  std::vector<ListedContact> contacts;
  ListedContact contact;
  while (reader.Next(contact)) {
    CheckContact(contact, bounds);
    contacts.push_back(contact);
    PVX_CHECK(contacts.size() + reader.skipped() <= bounds.most_contacts);
  }
  const int error = reader.error();
  const std::string malformed = reader.malformed();
  const std::uint64_t skipped = reader.skipped();
  PVX_CHECK(error == 0);
  PVX_CHECK(!reader.Next(contact));
  PVX_CHECK(reader.error() == error && reader.malformed() == malformed);
  PVX_CHECK(reader.skipped() == skipped);
  const std::vector<std::string> unknown = reader.unknown_columns();
  PVX_CHECK(std::set(unknown.begin(), unknown.end()).size() == unknown.size());
  PVX_CHECK(std::ranges::none_of(unknown, [](const std::string& name) { return name.empty(); }));
  return contacts;
}

struct ReadList {
  bool refused = false;
  std::vector<ListedContact> contacts;
  std::uint64_t skipped = 0;
  std::string malformed;
};

template <typename Reader>
ReadList Drain(Reader& reader, const Bounds& bounds) {
  ReadList list;
  list.contacts = ReadAll(reader, bounds);
  list.skipped = reader.skipped();
  list.malformed = reader.malformed();
  return list;
}

// A refusal says why, and a memory file is never the reason.
template <typename Opening>
ReadList Refused(const Opening& opening) {
  PVX_CHECK(opening.error == 0 && !opening.refusal.empty());
  ReadList list;
  list.refused = true;
  return list;
}

// OpenXlsxList's refusal, as the other openings give theirs.
struct XlsxRefusal {
  std::string refusal;
  int error = 0;
};

PosixFile InMemoryFile(std::string_view bytes) {
  PosixFile file(memfd_create("workbook", MFD_CLOEXEC));
  PVX_CHECK(file.is_open());
  PVX_CHECK(write(file.fd(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  return file;
}

ReadList ReadXlsx(const PosixFile& workbook, const Bounds& bounds, std::size_t workers) {
  std::string refusal;
  // Pieces however small, so that a small sheet deflated in pieces is read so.
  std::unique_ptr<XlsxListReader> reader =
      OpenXlsxList(SystemFiles(), workbook, "", &refusal, workers, /*least_piece_bytes=*/1);
  if (!reader) {
    PVX_CHECK(!refusal.empty());
    return Refused(XlsxRefusal{refusal});
  }
  return Drain(*reader, bounds);
}

bool SameContact(const ListedContact& one, const ListedContact& other) {
  return one.text == other.text && one.where == other.where && one.start == other.start &&
         one.notes == other.notes;
}

// A workbook read on the calling thread alone and on two workers: the same,
// but that where the read fails, the contacts given before the failure may
// be more on one side (the workers' pieces inflated before a damage found
// at the sheet's end), the fewer the first of the others.
ReadList ReadXlsxBothWays(std::string_view file, const Bounds& bounds) {
  const PosixFile workbook = InMemoryFile(file);
  const ReadList alone = ReadXlsx(workbook, bounds, 0);
  const ReadList parallel = ReadXlsx(workbook, bounds, 2);
  PVX_CHECK(parallel.refused == alone.refused && parallel.malformed == alone.malformed);
  PVX_CHECK(!alone.malformed.empty() || (parallel.contacts.size() == alone.contacts.size() &&
                                         parallel.skipped == alone.skipped));
  const std::size_t shared = std::min(parallel.contacts.size(), alone.contacts.size());
  for (std::size_t i = 0; i < shared; ++i) {
    PVX_CHECK(SameContact(parallel.contacts[i], alone.contacts[i]));
  }
  return alone;
}

// The cards of `file` read in chunks of one to three cards, as pvxin reads
// them on several threads, give what reading them one by one gave (`alone`).
void CheckVcardChunks(std::string_view file, std::size_t chunk, const ReadList& alone) {
  MemoryInput in(file, chunk);
  VcardListReader reader(in);
  ChunkedContactList* const chunked = reader.chunked();
  const std::unique_ptr<ChunkContacts> chunk_contacts = chunked->ChunkReader();
  std::vector<ListedContact> contacts;
  ListedContact contact;
  for (ContactChunk cards; chunked->ReadChunk(cards, 1 + chunk % 3);) {
    chunk_contacts->Begin(cards);
    while (chunk_contacts->Next(contact)) contacts.push_back(contact);
    chunk_contacts->End();
    chunked->CountPassedOver(cards);
  }
  while (reader.Next(contact)) contacts.push_back(contact);
  PVX_CHECK(contacts.size() == alone.contacts.size());
  for (std::size_t at = 0; at < contacts.size(); ++at) {
    PVX_CHECK(SameContact(contacts[at], alone.contacts[at]));
  }
  PVX_CHECK(reader.skipped() == alone.skipped && reader.malformed() == alone.malformed);
}

ReadList ReadListOf(ListKind kind, std::string_view file, std::size_t chunk) {
  const Bounds bounds = BoundsOf(kind, file.size());
  MemoryInput in(file, chunk);
  switch (kind) {
    case ListKind::kCsv: {
      CsvListOpening opening = OpenCsvList(in);
      return opening.reader ? Drain(*opening.reader, bounds) : Refused(opening);
    }
    case ListKind::kVcard: {
      VcardListReader reader(in);
      ReadList list = Drain(reader, bounds);
      CheckVcardChunks(file, chunk, list);
      return list;
    }
    case ListKind::kXlsx:
      return ReadXlsxBothWays(file, bounds);
    case ListKind::kDbf: {
      DbfListOpening opening = OpenDbfList(in);
      return opening.reader ? Drain(*opening.reader, bounds) : Refused(opening);
    }
  }
  __builtin_unreachable();
}

// Contact records as pvxin writes them from `bytes`, whole records only: a
// byte below 0x20 but the tab, or 0x7F, is a blank, so that the fuzzer's
// zeros make blank fields. A vCard cannot tell a ZIP code that holds a dash
// from a ZIP code and its ZIP+4, so there the dashes of both become zeros.
std::string ShapedRecords(std::string_view bytes, ListKind kind) {
  std::string records(bytes.substr(0, bytes.size() / kRecordSize * kRecordSize));
  for (std::size_t at = 0; at < records.size(); at += kRecordSize) {
    for (std::size_t i = at + kLastName.offset; i < at + kRecordSize; ++i) {
      const auto byte = static_cast<std::uint8_t>(records[i]);
      if ((byte < 0x20 && byte != '\t') || byte == 0x7F) records[i] = ' ';
    }
    if (kind != ListKind::kVcard) continue;
    for (const Field field : {kZipCode, kZip4}) {
      std::replace(records.begin() + static_cast<std::ptrdiff_t>(at + field.offset),
                   records.begin() + static_cast<std::ptrdiff_t>(at + field.offset + field.width),
                   '-', '0');
    }
  }
  return records;
}

// The list pvxout makes of `records`, as pvxin hands it to the reader.
std::string ListOf(ListKind kind, const std::string& records) {
  const auto count = static_cast<std::uint32_t>(records.size() / kRecordSize);
  MemoryInput in(records, 1000);
  MemoryOutput out;
  const Conversion conversion = RunShowingProgress(out, [&](ProgressRow& progress) {
    switch (kind) {
      case ListKind::kCsv:
        return ConvertCsv(in, out, count, kDosCodePage, progress);
      case ListKind::kVcard:
        return ConvertVcards(in, out, count, kDosCodePage, progress);
      case ListKind::kXlsx:
        // In many pieces, as pvxout writes a long sheet.
        return ConvertXlsx(in, out, count, kDosCodePage, progress, RecordsEnd::kAtCount,
                           {.chunk_records = 2});
      case ListKind::kDbf:
        return ConvertTable(in, out, count, DbfDate{2024, 5, 17}, progress);
    }
    __builtin_unreachable();
  });
  PVX_CHECK(conversion.result.status == ConvertStatus::kComplete);
  std::string list = conversion.output;
  if (kind == ListKind::kCsv || kind == ListKind::kVcard) {
    Utf8LabelConverter converter;
    auto* bytes = reinterpret_cast<std::uint8_t*>(list.data());
    list.resize(converter.Convert({bytes, list.size()}, /*at_end=*/true).written);
  }
  return list;
}

bool IsAddressPart(ContactPart part) {
  return part == kPartStreet || part == kPartCity || part == kPartState || part == kPartZipCode ||
         part == kPartZip4;
}

// What the vCard reader notes of a card without an ADR, which pvxout writes
// for a record whose address is blank.
constexpr std::string_view kNoAddressNote = "the card holds no address";

void CheckRoundTrip(ListKind kind, std::string_view bytes, std::size_t chunk) {
  const std::string records = ShapedRecords(bytes, kind);
  const std::string list = ListOf(kind, records);
  const ReadList read = ReadListOf(kind, list, kind == ListKind::kXlsx ? SIZE_MAX : chunk);
  PVX_CHECK(!read.refused && read.malformed.empty());
  std::size_t next = 0;
  std::uint64_t blank = 0;
  std::uint64_t blank_before_last = 0;
  for (std::size_t at = 0; at < records.size(); at += kRecordSize) {
    const ContactRecordBytes record(reinterpret_cast<const std::uint8_t*>(records.data()) + at,
                                    kRecordSize);
    const bool is_blank = std::ranges::all_of(
        kRecordParts, [&](const PartField& part) { return ExpectedPart(record, part).empty(); });
    if (is_blank) {
      ++blank;
      continue;
    }
    PVX_CHECK(next < read.contacts.size());
    const ListedContact& contact = read.contacts[next++];
    for (const PartField& part : kRecordParts) {
      PVX_CHECK(contact.text[part.part] == ExpectedPart(record, part));
    }
    // A card without an address is noted as such, and nothing else is noted.
    const bool no_address = std::ranges::all_of(kRecordParts, [&](const PartField& part) {
      return !IsAddressPart(part.part) || ExpectedPart(record, part).empty();
    });
    const std::vector<std::string> notes =
        kind == ListKind::kVcard && no_address
            ? std::vector<std::string>{std::string(kNoAddressNote)}
            : std::vector<std::string>{};
    PVX_CHECK(contact.text[kPartFullName].empty() && contact.notes == notes);
    blank_before_last = blank;
  }
  PVX_CHECK(next == read.contacts.size());
  // A sheet has no end, so its blank rows after the last contact are not counted.
  PVX_CHECK(read.skipped == (kind == ListKind::kXlsx ? blank_before_last : blank));
}

// Reads the cells of `bytes` from a file (`chunk` bytes a read) and in place
// side by side, for each separator: each gives the same cells, and both end
// alike.
void CheckCellsInPlace(std::string_view bytes, std::size_t chunk) {
  for (const char separator : {',', ';', '\t'}) {
    MemoryInput in(bytes, chunk);
    CsvCellReader from_file(in, separator, 3);
    CsvChunkCells in_place(separator);
    in_place.Reset({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, 3);
    CsvCell cell;
    CsvCellView view;
    for (;;) {
      const CsvCellReader::Status status = from_file.Next(cell);
      PVX_CHECK(in_place.Next(view) == status && view.line == cell.line);
      if (status != CsvCellReader::Status::kCell) break;
      PVX_CHECK(view.text == cell.text && view.ends_row == cell.ends_row && view.cut == cell.cut);
    }
  }
}

}  // namespace
}  // namespace pvx

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pvx;
  if (size == 0) return 0;
  const auto kind = static_cast<ListKind>(data[0] & 3);
  const bool records = (data[0] & 4) != 0;
  const std::size_t chunk = data[0] >> 3 == 0 ? SIZE_MAX : data[0] >> 3;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (records) {
    CheckRoundTrip(kind, rest, chunk);
  } else {
    ReadListOf(kind, rest, chunk);
    if (kind == ListKind::kCsv) CheckCellsInPlace(rest, chunk);
  }
  return 0;
}
