// The contacts of a workbook (.xlsx) as spreadsheets save it: one sheet's
// rows (sheet_rows.h), the first row with cells its header, whose column
// names column_names.h maps to the parts of a contact, and every other row
// with text in those columns a contact; rows with none are skipped and
// counted (those after the last contact are not: a sheet has no end). A
// number in a ZIP column of fewer than 5 digits (4 in a ZIP+4 column), a ZIP
// code whose leading zeros the spreadsheet dropped, gets them back, and the
// contact is noted ("ZIP_CODE was the number 2139, read as 02139"). A part
// that columns join ("Middle Name" behind "First Name") keeps at most
// ColumnParts::kLongestJoined bytes: a cell that would make it longer is
// left out, and noted.
//
// The workbook's parts are read from its ZIP archive at fixed positions,
// each stored or deflated, held to its CRC-32 (ZIP64 is not read: no
// workbook a spreadsheet saves needs it), and parsed by expat as a stream.
// Memory stays the same whatever the size of the sheet, but for the table
// of shared strings that the cells name by number: held whole, in code
// page 437, and bounded at 64 MiB of text (SharedStrings::kMostBytes); a
// workbook with more is refused as malformed.
//
// Its speed rests on the sheet's rows after the header being parsed on
// worker threads (ParallelSheetRows): where the sheet is deflated in pieces
// that inflate on their own, as pvxout writes it, each worker inflates its
// piece with ISA-L's igzip too, else one thread inflates the sheet and cuts
// it into chunks of rows; the workers parse them with expat (without its
// namespaces, which are slow) and make their rows into contacts
// (SheetContacts), and the thread that reads on only takes the contacts in
// order: one by one (Next()), or a chunk of them at a time (chunked()), so
// that pvxin makes their records on workers too. Its memory rests on the
// ring of chunks: a fixed number (one a worker and three) of a piece's XML,
// or about 1 MiB of it, and its contacts each, whatever the sheet's size
// (about 30 MiB of peak memory for pvxin with eight workers on pvxout's
// workbooks). Where a chunk cannot be parsed or a piece inflated on its own,
// the thread that reads on reads on alone as SheetRows does, to the same
// contacts and failures; but for a CRC-32 or a size found wrong at the
// sheet's end, by when the workers may have given more of its contacts.
//
// Every text the reader gives (the parts, where they stood, its notes, the
// unknown columns) is in code page 437. A part stood at a cell,
// "Sheet1!C12", the sheet named as the workbook names it; a contact starts
// at its row's first cell, "Sheet1!A12".
#ifndef PVX_FORMATS_XLSX_XLSX_READER_H_
#define PVX_FORMATS_XLSX_XLSX_READER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"
#include "common/posix_file.h"
#include "formats/column_names.h"
#include "formats/contact_list.h"
#include "formats/utf8_labels.h"
#include "formats/xlsx/parallel_sheet_rows.h"
#include "formats/xlsx/sheet_contacts.h"
#include "formats/xlsx/sheet_rows.h"
#include "formats/xlsx/workbook_reading.h"

namespace pvx {

// The most threads that parse a sheet: each holds a chunk of the ring and
// its contacts, so more would take more memory than pvxin may.
inline constexpr std::size_t kMostSheetWorkers = 8;
// The threads that parse a sheet on the CPUs this process may run on: all
// but the two of the cutting and the calling thread, at least one where
// there are two CPUs and at most kMostSheetWorkers; 0 on one.
std::size_t DefaultSheetWorkers();

// Read in chunks (chunked()) once the rows are parsed on workers: each chunk
// holds the contacts those made, whose gaps it counts as it is read.
class XlsxListReader : public ContactListReader, private ChunkedContactList {
 public:
  bool Next(ListedContact& contact) override;
  int error() const override { return failure_.error; }
  std::string malformed() const override { return failure_.malformed; }
  std::uint64_t skipped() const override { return skipped_; }
  std::vector<std::string> unknown_columns() const override { return unknown_columns_; }

  // The sheet read, as the workbook names it, in UTF-8.
  const std::string& sheet_name() const { return sheet_.name; }
  // What the text's letters beyond ASCII were read as, so far.
  const LetterCounts* converted_letters() const override { return &converter_.counts(); }
  ChunkedContactList* chunked() override {
    return parallel_rows_ != nullptr ? static_cast<ChunkedContactList*>(this) : nullptr;
  }

 private:
  friend std::unique_ptr<XlsxListReader> OpenXlsxList(FileSystem&, const PosixFile&,
                                                      std::string_view, std::string*, std::size_t,
                                                      std::size_t);
  XlsxListReader(FileSystem& files, const PosixFile& file);
  // Reads the workbook up to its header row; false when it failed.
  bool Open(std::string_view sheet_name);
  // Maps the header row's columns; the refusal when none is a name, street or city.
  std::optional<std::string> TakeHeader(const SheetRow& header);
  bool ReadChunk(ContactChunk& chunk, std::size_t contacts) override;
  std::unique_ptr<ChunkContacts> ChunkReader() const override;
  void CountPassedOver(const ContactChunk& chunk) override { skipped_ += chunk.skipped; }
  // Reads the rows after the header on `workers` threads, where it can.
  void ReadOnParallel(std::size_t workers, std::size_t least_piece_bytes);
  // The next contact of rows_, and its row; false at the end or failed.
  bool NextOfRows(ListedContact& contact, std::uint32_t& row);

  WorkbookArchive archive_;
  SheetChoice sheet_;
  std::string prefix_;  // "Sheet1!", in code page 437
  // Before the rows, whose workers use it until they end.
  SheetContacts contacts_;
  Utf8LabelConverter converter_;
  SharedStrings strings_;
  std::unique_ptr<SheetRows> rows_;
  std::unique_ptr<ParallelSheetRows> parallel_rows_;  // after the header, when read so
  const ZipEntry* part_ = nullptr;                    // the sheet's
  std::vector<bool> kept_columns_;
  ReadFailure failure_;
  std::vector<std::string> unknown_columns_;
  std::uint32_t last_row_ = 0;  // the header's, then the last contact's
  std::uint64_t skipped_ = 0;
  SheetRow row_;
};

// Opens the workbook open for reading as `file` (read through `files` at
// fixed positions, so its offset stays; both must outlive the reader) and
// reads up to the header row of the sheet named `sheet_name`, in UTF-8, or
// of the first sheet when it is empty. Returns nullptr, with `refusal` set
// to why, when the header row names no column of a name, a street or a
// city ("the first row of Sheet1 names no name, street or city column; its
// columns are: Email, Age"), and when the workbook holds no sheet of that
// name ("the workbook holds no sheet named Other; its sheets are Sheet1").
// When the file cannot be read or is no workbook, the reader returned fails
// at its first Next(), its error() or malformed() telling why. The rows
// after the header are parsed on `workers` threads (ParallelSheetRows),
// with 0 on the calling thread alone; the contacts are the same either way
// (but for a failure found at the sheet's end). A sheet deflated in pieces
// is inflated by them in pieces of at least `least_piece_bytes` (fewer than
// DeflatePieceFinder's only in tests, to read small sheets so).
std::unique_ptr<XlsxListReader> OpenXlsxList(
    FileSystem& files, const PosixFile& file, std::string_view sheet_name, std::string* refusal,
    std::size_t workers = DefaultSheetWorkers(),
    std::size_t least_piece_bytes = DeflatePieceFinder::kLeastBytes);

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_XLSX_READER_H_
