// The records of a table that pvxout wrote, made into contact records by
// moving their bytes: for a table laid out as dbf_layout.h lays it out, in
// code page 437, a record whose fields hold nothing that pvxin mends gives
// the contact record that reading its contact would give, byte for byte,
// without the contact's strings. The reading through ListedContact stays
// what these are held to (dbf_record_copy_test.cc, the list fuzzer).
#ifndef PVX_FORMATS_DBF_DBF_RECORD_COPY_H_
#define PVX_FORMATS_DBF_DBF_RECORD_COPY_H_

#include <cstdint>

#include "common/contact_record.h"
#include "formats/column_parts.h"

namespace pvx {

struct DbfTableShape;  // dbf_reader.h

// Whether a table of `shape`, whose fields `columns` names, is laid out as
// pvxout writes it: the character fields of kDbfFields, of their lengths, in
// their order, each naming its own part alone (not joined to another), and
// in code page 437, whose bytes stand as they are.
bool IsPvxoutLayout(const DbfTableShape& shape, const ColumnParts& columns);

// What CopyPvxoutRecord() made of a record.
enum class CopiedRecord {
  kCopied,  // its contact record
  kBlank,   // nothing: a record of blanks, which holds no contact
  kNot,     // nothing: a record whose contact pvxin must read
};

// Makes `record`, kDbfRecordSize bytes of a table of pvxout's layout, into
// `out` when its bytes stand in the contact record as they are: its flag a
// blank (in use), no NUL, line end or Ctrl-Z in it (the bytes pvxin mends
// in a text; a tab stands), the telephone number's dashes where pvxout
// writes them. `out` is then the lead word 0, each field's bytes, the
// telephone number without its dashes (kCopied), unless every field is
// blank but for the dashes (kBlank). kNot, `out` of no use, for any other
// record.
CopiedRecord CopyPvxoutRecord(const std::uint8_t* record, ContactRecord& out);

}  // namespace pvx

#endif  // PVX_FORMATS_DBF_DBF_RECORD_COPY_H_
