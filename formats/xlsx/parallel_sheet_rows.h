// A worksheet's rows read on worker threads and made into contacts there,
// given in the sheet's order exactly as SheetRows' rows would make them. A
// thread of its own inflates the sheet into chunks of about kChunkBytes,
// each cut right after a row's end tag; each worker parses a chunk with
// expat of its own, as a document of the root's and the sheetData's start
// tags (so their namespaces hold), the chunk's rows, and their end tags,
// into rows whose text is converted with a converter of the chunk's own,
// and makes them into contacts with the SheetContacts shared by all; the
// caller takes the contacts chunk by chunk, their letters' counts added to
// its converter's as each chunk is taken. A ring of chunks, allocated once,
// holds memory to the same size whatever the sheet's.
//
// A cut by bytes can land where no row ends (in a comment, a CDATA section,
// inside a nested element), a row may lack its number, the sheet may use
// entities its own DTD declares: the chunk then fails to parse, or its rows
// do not follow the ones before. Any such chunk, and any that could not be
// read, is never given: from its place on the sheet is read again by
// SheetRows on the calling thread, its rows passed over up to the last one
// given, so that what it reads and the failure it tells are SheetRows'. So
// is the whole sheet where the inflating thread cannot be started.
#ifndef PVX_FORMATS_XLSX_PARALLEL_SHEET_ROWS_H_
#define PVX_FORMATS_XLSX_PARALLEL_SHEET_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ordered_ring.h"
#include "formats/contact_list.h"
#include "formats/utf8_labels.h"
#include "formats/xlsx/sheet_contacts.h"
#include "formats/xlsx/sheet_rows.h"
#include "formats/xlsx/workbook_reading.h"

namespace pvx {

class ParallelSheetRows {
 public:
  static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

  // Reads on from `serial`, which has given the row `last_row` of the part
  // `part` of `archive` and has told its `rest`, keeping the columns `kept`
  // (as SheetRows::KeepColumns), on `workers` threads (at least 1), which
  // also make the rows into contacts with `contacts`. The archive,
  // `strings`, `contacts` and `converter` must outlive it.
  ParallelSheetRows(std::unique_ptr<SheetRows> serial, SheetRest rest, std::uint32_t last_row,
                    const WorkbookArchive& archive, const ZipEntry& part,
                    const SharedStrings& strings, std::vector<bool> kept,
                    const SheetContacts& contacts, Utf8LabelConverter& converter,
                    std::size_t workers);
  ~ParallelSheetRows();
  ParallelSheetRows(const ParallelSheetRows&) = delete;
  ParallelSheetRows& operator=(const ParallelSheetRows&) = delete;

  // The next row that SheetContacts::Make() makes a contact of, made into
  // `contact` (which must be clear), and its number `row`; false at the end
  // of the sheet, and when it failed: failure() says why; false again on
  // every later call.
  bool Next(ListedContact& contact, std::uint32_t& row);
  const ReadFailure& failure() const { return failure_; }

 private:
  struct Chunk {
    std::string xml;                      // rows, cut right after a row's end tag
    bool last = false;                    // it holds the part's end
    bool unread = false;                  // the part could not be read or cut
    bool failed = false;                  // its parse failed
    std::vector<ListedContact> contacts;  // its rows', cleared for the next
    std::vector<std::uint32_t> contact_rows;
    std::size_t contact_count = 0;
    std::uint32_t first_row = 0;  // the number of its first row, with text or without
    std::uint32_t last_row = 0;   // and of its last
    LetterCounts letters;         // of its text
  };

  // The inflating thread's loop.
  void Inflate();
  void Parse(Chunk& chunk) const;
  // Stops the threads and reads on with SheetRows.
  void ReadOnAlone();
  void StopThreads();

  std::unique_ptr<SheetRows> serial_;  // whose part the inflating thread reads
  SheetRest rest_;
  std::uint32_t last_row_;       // the last row given
  std::uint32_t last_row_read_;  // the last row of the chunks taken, with text or without
  const WorkbookArchive& archive_;
  const ZipEntry& part_;
  const SharedStrings& strings_;
  std::vector<bool> kept_;
  const SheetContacts& contacts_;
  Utf8LabelConverter& converter_;
  ReadFailure failure_;
  std::unique_ptr<SheetRows> alone_;  // reading on alone, once the workers could not
  Chunk* taken_ = nullptr;            // the chunk whose rows are being given
  std::size_t next_contact_ = 0;      // in it
  SheetRow row_;                      // read alone
  bool ended_ = false;                // Next() returned false
  OrderedWorkerRing<Chunk> ring_;
  std::thread inflater_;
};

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_PARALLEL_SHEET_ROWS_H_
