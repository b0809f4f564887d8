// A worksheet's rows read on worker threads and made into contacts there,
// given in the sheet's order exactly as SheetRows' rows would make them.
// Each worker parses a chunk of rows with expat of its own, as a document
// of the root's and the sheetData's start tags (so their namespaces hold),
// the chunk's rows, and their end tags, into rows whose text is converted
// with a converter of the chunk's own, and makes them into contacts with the
// SheetContacts shared by all; the caller takes the contacts chunk by chunk,
// their letters' counts added to its converter's as each chunk is taken. A
// ring of chunks, allocated once, holds memory to the same size whatever the
// sheet's. The chunks come in one of two ways:
// - where the sheet's deflate stream is made of pieces that inflate on their
//   own (deflate_pieces.h), as pvxout writes it, a thread of its own cuts
//   the deflated bytes into pieces, and each worker inflates its piece too
//   and parses the rows that stand whole within it; the bytes between two
//   pieces' rows (none, in pvxout's sheets) are parsed by the caller, and
//   the pieces' sizes and CRC-32s joined are held to the part's;
// - else a thread of its own inflates the sheet into chunks of about
//   kChunkBytes, each cut right after a row's end tag.
//
// A cut by bytes can land where no row ends (in a comment, a CDATA section,
// inside a nested element), a row may lack its number, the sheet may use
// entities its own DTD declares, a piece may not inflate on its own: the
// chunk then fails to parse or to inflate, or its rows do not follow the
// ones before. Any such chunk, and any that could not be read, is never
// given: from its place on the sheet is read again by SheetRows on the
// calling thread, its rows passed over up to the last one given, so that
// what it reads and the failure it tells are SheetRows'. So is the whole
// sheet where the cutting thread cannot be started.
#ifndef PVX_FORMATS_XLSX_PARALLEL_SHEET_ROWS_H_
#define PVX_FORMATS_XLSX_PARALLEL_SHEET_ROWS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ordered_ring.h"
#include "formats/contact_list.h"
#include "formats/utf8_labels.h"
#include "formats/xlsx/deflate_pieces.h"
#include "formats/xlsx/sheet_contacts.h"
#include "formats/xlsx/sheet_rows.h"
#include "formats/xlsx/workbook_reading.h"

namespace pvx {

class ParallelSheetRows {
 public:
  static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
  // The chunks of the ring beyond one a worker: one being filled, one being
  // given, and one for a worker that ends before the oldest one.
  static constexpr std::size_t kSpareChunks = 3;
  // The most XML a piece inflates to, and the most that stands between two
  // pieces' rows.
  static constexpr std::size_t kMostPieceBytes = std::size_t{2} << 20;

  // Reads on from `serial`, which has given the row `last_row` of the part
  // `part` of `archive` and has told its `rest`, keeping the columns `kept`
  // (as SheetRows::KeepColumns), on `workers` threads (at least 1), which
  // also make the rows into contacts with `contacts`, its pieces (where it
  // is so deflated) of at least `least_piece_bytes`. The archive,
  // `strings`, `contacts` and `converter` must outlive it.
  ParallelSheetRows(std::unique_ptr<SheetRows> serial, SheetRest rest, std::uint32_t last_row,
                    const WorkbookArchive& archive, const ZipEntry& part,
                    const SharedStrings& strings, std::vector<bool> kept,
                    const SheetContacts& contacts, Utf8LabelConverter& converter,
                    std::size_t workers, std::size_t least_piece_bytes);
  ~ParallelSheetRows();
  ParallelSheetRows(const ParallelSheetRows&) = delete;
  ParallelSheetRows& operator=(const ParallelSheetRows&) = delete;

  // The next row that SheetContacts::Make() makes a contact of, made into
  // `contact` (which must be clear), and its number `row`; false at the end
  // of the sheet, and when it failed: failure() says why; false again on
  // every later call.
  bool Next(ListedContact& contact, std::uint32_t& row);
  const ReadFailure& failure() const { return failure_; }
  // Where the contacts of a chunk are next to give, all of them, and no
  // more than `most`: swaps them into `contacts` (whose own take their
  // place), sets `row` to the last one's row and returns their count, which
  // Next() then gives no more; else 0, and Next() gives them.
  std::size_t TakeWholeChunk(std::vector<ListedContact>& contacts, std::size_t most,
                             std::uint32_t& row);

 private:
  struct Chunk {
    std::string xml;  // rows, cut right after a row's end tag
    // A piece's XML: kMostPieceBytes taken once, in memory only where it is
    // written to, and its size.
    std::unique_ptr<char[]> piece_xml;
    std::size_t piece_size = 0;
    std::string deflated;        // a piece's
    bool piece = false;          // one of a deflate stream's pieces
    bool last = false;           // it holds the part's end
    bool unread = false;         // the part could not be read or cut
    bool failed = false;         // its parse failed
    bool inflated = false;       // a piece inflated to its end, on its own
    std::uint32_t crc = 0;       // of a piece's XML
    std::size_t rows_begin = 0;  // of the rows parsed in a piece's XML, or npos
    std::size_t rows_end = 0;
    std::vector<ListedContact> contacts;  // its rows', cleared for the next
    std::vector<std::uint32_t> contact_rows;
    std::size_t contact_count = 0;
    std::uint32_t first_row = 0;  // the number of its first row, with text or without
    std::uint32_t last_row = 0;   // and of its last
    LetterCounts letters;         // of its text
  };

  // The cutting thread's loop: into pieces where the stream is so made.
  void Cut();
  void CutPieces(DeflatePieceFinder& finder, std::string piece);
  void Inflate();
  void Parse(Chunk& chunk, std::size_t worker);
  void InflateAndParse(Chunk& chunk, inflate_state& state) const;
  // Parses `xml` into `chunk`'s contacts, as the rows up to the sheet's end when `last`.
  void ParseRows(Chunk& chunk, std::string_view xml, bool last) const;
  // Takes the next chunk into giving_; false at the end, or when reading on alone.
  bool TakeNext();
  // Takes a chunk of rows to give when they follow the ones before.
  bool Accept(Chunk& chunk);
  bool TakePiece(Chunk& chunk);
  // Parses between_'s bytes into `into`, to give; `last` as for ParseRows().
  bool TakeBetween(Chunk& into, bool last);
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
  std::size_t least_piece_bytes_;
  ReadFailure failure_;
  std::unique_ptr<SheetRows> alone_;  // reading on alone, once the workers could not
  Chunk* taken_ = nullptr;            // the chunk whose rows are being given
  std::array<Chunk*, 3> giving_{};    // the chunks of rows it gives, in order
  std::size_t giving_count_ = 0;
  std::size_t giving_at_ = 0;
  std::size_t next_contact_ = 0;  // in giving_[giving_at_]
  // Of the pieces: the XML's size and CRC-32 so far, where the header's
  // parse ended, the bytes between the last one's rows and the next one's
  // and the rows parsed of them.
  std::uint64_t xml_size_ = 0;
  std::uint32_t xml_crc_ = 0;
  std::uint64_t header_end_ = 0;
  std::string between_;
  std::array<Chunk, 2> between_rows_;
  std::vector<std::unique_ptr<inflate_state>> inflaters_;  // one a worker
  SheetRow row_;                                           // read alone
  bool ended_ = false;                                     // Next() returned false
  OrderedWorkerRing<Chunk> ring_;
  std::thread cutter_;
};

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_PARALLEL_SHEET_ROWS_H_
