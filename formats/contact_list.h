// A contact list: the contacts of a file in one of the formats that name
// their fields (a CSV table, vCards, a workbook, a dBASE table), read one
// contact at a time, in the order of the file. Each format's reader
// (csv/, vcard/, xlsx/, dbf/) gives the text of each part of a contact that
// it found, in code page 437, the contact record's character set, and where
// the part stood in the file, for pvxin's report; pvxin makes each contact
// into a contact record (it splits a full name and a ZIP code with its
// ZIP+4, looks up a state's name, and fits each text to its field).
//
// Memory stays the same whatever the length of the list: a reader holds one
// contact at a time (a workbook's shared strings excepted, xlsx/).
#ifndef PVX_FORMATS_CONTACT_LIST_H_
#define PVX_FORMATS_CONTACT_LIST_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/contact_record.h"
#include "formats/utf8_labels.h"

namespace pvx {

// The parts of a contact that a list may hold.
enum ContactPart : std::size_t {
  kPartLastName,
  kPartFirstName,
  kPartFullName,  // a name in one, "John Q. Public", split as a label's name line
  kPartCompany,
  kPartPhone,
  kPartStreet,
  kPartCity,
  kPartState,    // a state code or a state's name
  kPartZipCode,  // "02139", or with its ZIP+4, "02139-4307"
  kPartZip4,
  kPartNotes,
  kPartMailList,
};
inline constexpr std::size_t kContactPartCount = kPartMailList + 1;

struct ListedContact {
  // Each part's text in code page 437 as the file holds it, blanks and all;
  // empty where the file gives none.
  std::array<std::string, kContactPartCount> text;
  // Where each part stood, as the report writes it behind the file's name
  // and a colon: a line ("12"), a record number of a table ("12"), a cell
  // ("Sheet1!C12"); empty where the part is empty.
  std::array<std::string, kContactPartCount> where;
  // Where the contact begins, in the same way: its first line, its row.
  std::string start;
  // What the reader found amiss in this contact and mended, one short
  // sentence each, for the report ("ZIP_CODE was the number 2139, read as
  // 02139").
  std::vector<std::string> notes;

  // The most notes a contact keeps, so that a contact of any length takes
  // bounded memory: the last says that more were left out.
  static constexpr std::size_t kMostNotes = 16;
  // Notes `words` of this contact, or, past kMostNotes, nothing more.
  void Note(std::string words) {
    if (notes.size() + 1 < kMostNotes) {
      notes.push_back(std::move(words));
    } else if (notes.size() + 1 == kMostNotes) {
      notes.push_back("more notes left out");
    }
  }

  void Clear() {
    for (std::string& part : text) part.clear();
    for (std::string& place : where) place.clear();
    start.clear();
    notes.clear();
  }
};

// A run of a list's contacts as the file holds them, read on one thread to
// be made into contacts on another.
struct ContactChunk {
  std::vector<std::uint8_t> bytes;
  std::uint64_t first = 0;  // the number the list gives the chunk's first contact, from 1
  // What ChunkContacts passed over of the chunk: as skipped(), and what a
  // list counts apart (a table's deleted records).
  std::uint64_t skipped = 0;
  std::uint64_t deleted = 0;
  // What the list tells of as a whole that this chunk found, for the lists
  // whose readers find it as they go (vCards): unknown_columns() and
  // converted_letters() of the chunk alone.
  std::vector<std::string> unknown_columns;
  LetterCounts letters;
  // For a list whose reader makes the contacts itself on threads of its own
  // (a workbook): the chunk's contacts, the first `contact_count` of them,
  // in place of its bytes.
  std::vector<ListedContact> contacts;
  std::size_t contact_count = 0;
};

// Makes the contacts of chunks, one chunk after another, each as the list's
// own reader would; one for each thread.
class ChunkContacts {
 public:
  virtual ~ChunkContacts() = default;
  // Begins reading `chunk`, which must outlive the reading; clears the
  // counts that its Next() keeps in the chunk.
  virtual void Begin(ContactChunk& chunk) = 0;
  // Reads the chunk's next contact into `contact` as ContactListReader::Next
  // does, counting in the chunk what it passes over; false at its end.
  virtual bool Next(ListedContact& contact) = 0;
  // Makes the chunk's next contact straight into `record`, where the list
  // can tell from its bytes that `record` is what pvxin makes of the contact
  // Next() would read, with no note to tell: then true, and the contact is
  // read. Otherwise false, and the contact (or whatever Next() passes over)
  // is Next()'s; on the way it may pass over and count, as Next() does, what
  // holds no contact. No list can by default.
  virtual bool NextRecord(ContactRecord& /*record*/) { return false; }
  // Ends the reading of the chunk begun, after its last Next(): puts into it
  // what the list tells of as a whole.
  virtual void End() {}
};

// A list whose contacts can be read in chunks: one thread reads the chunks
// in order, others make their contacts. Once ReadChunk() returned false, the
// contacts it did not take (none at the end of the list) are read by the
// list's Next(), on the thread that reads on.
class ChunkedContactList {
 public:
  virtual ~ChunkedContactList() = default;
  // Reads the bytes of the next at most `contacts` contacts into `chunk`;
  // false when it holds none: at the end of the list, when reading failed
  // (as ContactListReader::Next()), or where the rest is for Next().
  virtual bool ReadChunk(ContactChunk& chunk, std::size_t contacts) = 0;
  // A maker of the chunks' contacts, for one thread.
  virtual std::unique_ptr<ChunkContacts> ChunkReader() const = 0;
  // Counts what was passed over of `chunk`, and what else it found, once its
  // contacts are written: called for each chunk in the order of the list, on
  // the thread that writes them while ReadChunk() may run on another.
  virtual void CountPassedOver(const ContactChunk& chunk) = 0;
};

class ContactListReader {
 public:
  virtual ~ContactListReader() = default;

  // Reads the next contact into `contact`, which it clears first. A contact
  // that holds nothing at all is passed over and counted (skipped()).
  // Returns false at the end of the list, and when reading failed: error()
  // and malformed() then say which. Once it has returned false it returns
  // false on every later call, error() and malformed() unchanged.
  virtual bool Next(ListedContact& contact) = 0;

  // After Next() returned false: the errno of a failed read, or 0.
  virtual int error() const = 0;
  // After Next() returned false: why the file cannot be read as its format
  // ("line 7: a quoted field that never ends"), or empty.
  virtual std::string malformed() const = 0;
  // The contacts passed over because they held nothing.
  virtual std::uint64_t skipped() const = 0;
  // The columns (or properties) that name no part, each once, in the order
  // they came; pvxin's report lists them.
  virtual std::vector<std::string> unknown_columns() const { return {}; }
  // The letters this reader itself wrote in code page 437, from UTF-8 or
  // another code page than the file's text is read in (a workbook's text, a
  // table's, vCard values that name their character set); null for a reader
  // that converts none.
  virtual const LetterCounts* converted_letters() const { return nullptr; }
  // The list read in chunks (when it can be), instead of by Next(); null for
  // a list that cannot.
  virtual ChunkedContactList* chunked() { return nullptr; }
};

}  // namespace pvx

#endif  // PVX_FORMATS_CONTACT_LIST_H_
