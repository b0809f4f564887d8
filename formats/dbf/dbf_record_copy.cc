#include "formats/dbf/dbf_record_copy.h"

#include <array>
#include <cstring>

#include "formats/code_pages.h"
#include "formats/contact_columns.h"
#include "formats/dbf/dbf_layout.h"
#include "formats/dbf/dbf_reader.h"

namespace pvx {
namespace {

// The part that each column of contact_columns.h fills, in their order.
constexpr std::array<ContactPart, kContactColumns.size()> kColumnParts = {
    kPartLastName, kPartFirstName, kPartCompany, kPartPhone,    kPartStreet, kPartCity,
    kPartState,    kPartZipCode,   kPartZip4,    kPartMailList, kPartNotes,
};

constexpr std::uint8_t kInUse = ' ';
constexpr std::uint8_t kDash = '-';
constexpr std::size_t kFieldBytes = kDbfRecordSize - 1;  // behind the flag
constexpr std::size_t kPhoneAt = DbfFieldOffset(kOutPhone);

using SixteenBytes = std::uint8_t __attribute__((vector_size(16)));

// Whether one of the `size` bytes at `bytes`, at least 16 of them, is one
// that pvxin mends in a part's text: a NUL, a line end, a Ctrl-Z (a tab
// and the other control bytes stand as they are). Sixteen bytes at a time,
// the last block overlapping the one before it.
bool HoldsMendedByte(const std::uint8_t* bytes, std::size_t size) {
  constexpr std::size_t kBlock = sizeof(SixteenBytes);
  SixteenBytes mended{};
  for (std::size_t at = 0;; at += kBlock) {
    if (at + kBlock > size) at = size - kBlock;
    SixteenBytes block;
    std::memcpy(&block, bytes + at, kBlock);
    // 0xFF where a byte is one of them.
    mended |= (block == 0x00) | (block == '\n') | (block == '\r') | (block == 0x1A);
    if (at + kBlock == size) break;
  }
  std::uint64_t halves[2];
  std::memcpy(halves, &mended, kBlock);
  return (halves[0] | halves[1]) != 0;
}

// Copies table field `column` of `record` whole into `field` of `out`.
void CopyField(const std::uint8_t* record, ColumnIndex column, Field field, ContactRecord& out) {
  std::memcpy(out.data() + field.offset, record + DbfFieldOffset(column), field.width);
}

// A record in use of blanks but the telephone number's dashes, which holds
// no contact. Compared with the table's record, not with the record made
// from it, whose bytes were just stored in pieces.
constexpr std::array<std::uint8_t, kDbfRecordSize> kBlankTableRecord = [] {
  std::array<std::uint8_t, kDbfRecordSize> record{};
  for (std::uint8_t& byte : record) byte = ' ';
  record[kPhoneAt + kPhoneFirstDashAt] = kDash;
  record[kPhoneAt + kPhoneSecondDashAt] = kDash;
  return record;
}();

}  // namespace

bool IsPvxoutLayout(const DbfTableShape& shape, const ColumnParts& columns) {
  if (shape.code_page != kDosCodePage || shape.record_size != kDbfRecordSize ||
      shape.fields.size() != kDbfFields.size() || columns.columns() != kDbfFields.size()) {
    return false;
  }
  for (std::size_t i = 0; i < kDbfFields.size(); ++i) {
    const DbfColumn& field = shape.fields[i];
    const std::optional<ColumnMeaning>& meaning = columns.meaning(i);
    if (field.type != kDbfFieldTypeCharacter || field.length != kDbfFields[i].length ||
        field.offset != DbfFieldOffset(i) || !meaning || meaning->part != kColumnParts[i] ||
        !meaning->joined_by.empty()) {
      return false;
    }
  }
  return true;
}

CopiedRecord CopyPvxoutRecord(const std::uint8_t* record, ContactRecord& out) {
  if (record[0] != kInUse || HoldsMendedByte(record + 1, kFieldBytes) ||
      record[kPhoneAt + kPhoneFirstDashAt] != kDash ||
      record[kPhoneAt + kPhoneSecondDashAt] != kDash) {
    return CopiedRecord::kNot;
  }
  if (std::memcmp(record, kBlankTableRecord.data(), kDbfRecordSize) == 0)
    return CopiedRecord::kBlank;
  out[0] = 0;
  out[1] = 0;
  // In the order of the contact record's fields, each copy of a fixed size.
  CopyField(record, kOutLastName, kLastName, out);
  CopyField(record, kOutFirstName, kFirstName, out);
  CopyField(record, kOutCompany, kCompany, out);
  CopyField(record, kOutNotes, kNotes, out);
  CopyField(record, kOutMailList, kMailList, out);
  std::uint8_t* phone = out.data() + kPhone.offset;
  std::memcpy(phone, record + kPhoneAt, kPhoneFirstDashAt);
  std::memcpy(phone + kPhoneFirstDashAt, record + kPhoneAt + kPhoneFirstDashAt + 1,
              kPhoneSecondDashAt - kPhoneFirstDashAt - 1);
  std::memcpy(phone + kPhoneSecondDashAt - 1, record + kPhoneAt + kPhoneSecondDashAt + 1,
              kDashedPhoneLength - kPhoneSecondDashAt - 1);
  CopyField(record, kOutStreet, kStreet, out);
  CopyField(record, kOutCity, kCity, out);
  CopyField(record, kOutState, kState, out);
  CopyField(record, kOutZipCode, kZipCode, out);
  CopyField(record, kOutZip4, kZip4, out);
  return CopiedRecord::kCopied;
}

}  // namespace pvx
