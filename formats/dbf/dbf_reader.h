// A dBASE table read as a contact list: pvxout's own table (dbf_layout.h)
// and the tables of dBASE III and IV and of FoxPro whose fields carry the
// names of column_names.h, in any order. Version bytes read: 0x03 (no memo),
// 0x83 and 0x8B (with a memo file), 0x30 and 0x31 (Visual FoxPro) and 0xF5
// (FoxPro with a memo file); the header says where the records begin, so a
// FoxPro table's bytes behind its field descriptors are passed over. dBASE 7
// (0x04) lays its fields out otherwise and is refused.
//
// Fields:
//   - a character field (C) is read as its bytes stand up to its last byte
//     that is not a blank; a length above 255 takes byte 17 of the
//     descriptor as its high byte, as Clipper and FoxPro write it;
//   - a numeric field (N, F) is read as text without its blanks on either
//     side; a ZIP code of one to four digits is filled out with zeros in
//     front and noted, as a program that took it for a number writes it;
//   - a field of any other type (memo, date, logical, ...) is not read, and
//     is listed among the unknown columns with those that name no part.
// A PHONE of blanks and the two dashes alone, as pvxout writes a blank
// telephone number, is empty.
//
// The text is decoded by the table's language-driver byte (byte 29): 0x00 or
// 0x01 is code page 437, whose bytes stand as they are; one of kCodePages is
// converted to code page 437 (code_page_to_437.h); a table with any other
// mark is refused.
//
// Each record in use is a contact, `where` and `start` its record number
// counted from 1, the deleted ones included. A deleted record (flag '*') is
// passed over and counted (deleted()); a record of nothing but blanks is
// passed over and counted (skipped()). The records end after the number the
// header gives: an end-of-file byte 0x1A or anything else behind them is not
// read. A table that ends before its last record gives its whole records and
// then fails with malformed().
#ifndef PVX_FORMATS_DBF_DBF_READER_H_
#define PVX_FORMATS_DBF_DBF_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/buffered_io.h"
#include "common/contact_record.h"
#include "common/input_output.h"
#include "formats/code_page_to_437.h"
#include "formats/column_parts.h"
#include "formats/contact_list.h"
#include "formats/dbf/dbf_record_copy.h"

namespace pvx {

// A field of a table's records.
struct DbfColumn {
  std::size_t offset;  // in the record; byte 0 is the deletion flag
  std::size_t length;
  std::uint8_t type;  // 'C', 'N', ...
};

// What a table's header says, as OpenDbfList reads it.
struct DbfTableShape {
  std::uint32_t count = 0;  // of the records
  std::size_t record_size = 0;
  std::vector<DbfColumn> fields;  // in the order of ColumnParts' columns
  int code_page = 437;
};

// Makes a table's records into contacts, one record at a time.
class DbfRecordContacts {
 public:
  enum class Record { kContact, kDeleted, kBlank };

  // The records of `shape`, whose fields `columns` names, decoded by `text`
  // (null for a table of code page 437); `shape` and `text` must outlive it.
  DbfRecordContacts(const DbfTableShape& shape, ColumnParts columns, CodePageTo437* text);

  // Reads `record`, shape.record_size bytes, the table's record `number`,
  // into `contact`; what it is.
  Record ContactOf(const std::uint8_t* record, std::uint32_t number, ListedContact& contact);

  // Whether the table is laid out as pvxout writes it (dbf_layout.h): its
  // fields those of kDbfFields, character fields of their lengths, in their
  // order, each naming its part alone, in code page 437. Only then can
  // RecordOf() make a contact record.
  bool copies_records() const { return copies_records_; }
  // Makes `record`, the bytes of a record of this table, straight into
  // `out` where the table copies_records() and the record's bytes are the
  // contact's as they stand (CopyPvxoutRecord of dbf_record_copy.h, which
  // tells what it is): `out` is then the contact record, without a note,
  // that pvxin makes of the contact ContactOf() reads. kNot, `out` of no
  // use, for any other record or table: its contact is for ContactOf().
  CopiedRecord RecordOf(const std::uint8_t* record, ContactRecord& out) const;

  const ColumnParts& columns() const { return columns_; }

 private:
  // Puts field `column` of `record` into `contact`.
  void PutField(const std::uint8_t* record, std::size_t column, const std::string& where,
                ListedContact& contact);

  const DbfTableShape& shape_;
  ColumnParts columns_;
  CodePageTo437* text_;
  bool copies_records_;
  std::string field_;
};

// Reads a table on one thread, or in chunks of whole records on several
// (chunked(), for a table in code page 437, whose text needs no converting).
class DbfListReader : public ContactListReader, private ChunkedContactList {
 public:
  // Reads the records of `in`, which stands at the first one; `columns` has
  // a column for each field of `shape`.
  DbfListReader(InputFile& in, DbfTableShape shape, ColumnParts columns);

  bool Next(ListedContact& contact) override;
  int error() const override { return records_.error(); }
  std::string malformed() const override { return malformed_; }
  std::uint64_t skipped() const override { return skipped_; }
  std::vector<std::string> unknown_columns() const override {
    return contacts_.columns().unknown_columns();
  }

  // The records passed over because they are deleted.
  std::uint64_t deleted() const { return deleted_; }
  // What the letters beyond ASCII of a table not in code page 437 became.
  const LetterCounts* converted_letters() const override { return &text_.counts(); }
  ChunkedContactList* chunked() override;

 private:
  bool ReadChunk(ContactChunk& chunk, std::size_t contacts) override;
  std::unique_ptr<ChunkContacts> ChunkReader() const override;
  void CountPassedOver(const ContactChunk& chunk) override {
    skipped_ += chunk.skipped;
    deleted_ += chunk.deleted;
  }
  // Tells that the table ends inside the record behind number_.
  void EndsInsideARecord();

  DbfTableShape shape_;
  BufferedReader records_;
  CodePageTo437 text_;
  DbfRecordContacts contacts_;
  std::vector<std::uint8_t> record_;
  std::uint32_t number_ = 0;  // of the last record read
  std::uint64_t skipped_ = 0;
  std::uint64_t deleted_ = 0;
  std::string malformed_;
};

struct DbfListOpening {
  // Null when the table is refused or its header could not be read.
  std::unique_ptr<DbfListReader> reader;
  int error = 0;  // the errno of a failed read
  // Why the file is no table that can be read: "it ends inside its header",
  // "no field names a name, a street or a city; its fields: FOO, BAR".
  std::string refusal;
};

// Reads the header of the table `in` and makes the reader of its records,
// which reads `in` on from there (`in` must outlive it); refuses a table
// without a field that names a last, first or full name, a street or a city.
DbfListOpening OpenDbfList(InputFile& in);

}  // namespace pvx

#endif  // PVX_FORMATS_DBF_DBF_READER_H_
