// The dBASE III table file (.DBF), as pvxout writes it and as both programs
// recognise one: a header of a 32-byte table descriptor, one 32-byte field
// descriptor per field and the terminator 0x0D, then fixed-length records,
// each a deletion flag and the fields back to back. Numbers are
// little-endian.
//
// pvxout's table has the eleven character fields of kDbfFields: a 385-byte
// header, then one 219-byte record per contact record.
#ifndef PVX_FORMATS_DBF_DBF_LAYOUT_H_
#define PVX_FORMATS_DBF_DBF_LAYOUT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/contact_record.h"
#include "formats/contact_columns.h"

namespace pvx {

// The table descriptor, bytes 0 to 31 of the file.
inline constexpr std::size_t kDbfDescriptorSize = 32;
inline constexpr std::size_t kDbfVersionAt = 0;
inline constexpr std::size_t kDbfYearAt = 1;  // the years since 1900
inline constexpr std::size_t kDbfMonthAt = 2;
inline constexpr std::size_t kDbfDayAt = 3;
inline constexpr std::size_t kDbfCountAt = 4;        // 32 bits: the number of records
inline constexpr std::size_t kDbfHeaderSizeAt = 8;   // 16 bits
inline constexpr std::size_t kDbfRecordSizeAt = 10;  // 16 bits, the deletion flag included
inline constexpr std::size_t kDbfLanguageDriverAt = 29;
static_assert(kDbfCountAt + 4 == kDbfHeaderSizeAt && kDbfHeaderSizeAt + 2 == kDbfRecordSizeAt);
static_assert(kDbfLanguageDriverAt < kDbfDescriptorSize);

inline constexpr std::uint8_t kDbfVersion = 0x03;            // dBASE III, no memo file
inline constexpr std::uint8_t kDbfVersionWithMemo = 0x83;    // dBASE III with a memo file
inline constexpr std::uint8_t kDbfIvVersionWithMemo = 0x8B;  // dBASE IV with a memo file

// A field descriptor, at 32 * n for field n (counted from 1).
inline constexpr std::size_t kDbfFieldNameWidth = 11;  // ASCII, filled out with 0x00
inline constexpr std::size_t kDbfFieldTypeAt = 11;
inline constexpr std::size_t kDbfFieldLengthAt = 16;
static_assert(kDbfFieldNameWidth == kDbfFieldTypeAt && kDbfFieldLengthAt < kDbfDescriptorSize);

inline constexpr std::uint8_t kDbfFieldTypeCharacter = 'C';
// The field types of dBASE III and of the programs that read its tables.
inline constexpr std::string_view kDbfFieldTypes = "CNLDMF";

inline constexpr std::uint8_t kDbfHeaderTerminator = 0x0D;  // behind the last field descriptor
inline constexpr std::uint8_t kDbfEndOfFile = 0x1A;         // some programs end a table with it

// dBASE III takes at most 128 fields, so a header ends within these bytes
// (some programs leave a byte after the terminator inside the header).
inline constexpr std::size_t kDbfMaxFields = 128;
inline constexpr std::size_t kDbfLongestHeader =
    kDbfDescriptorSize + kDbfMaxFields * kDbfDescriptorSize + 1;

// A character field of pvxout's table, in the order of the descriptors and of the record.
struct DbfField {
  std::string_view name;  // ASCII capitals, at most 10 bytes: the name is 0x00-filled to 11
  std::size_t length;
};

// The table's fields are the columns every format writes.
inline constexpr std::array<DbfField, kContactColumns.size()> kDbfFields = [] {
  std::array<DbfField, kContactColumns.size()> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    fields[i] = {kContactColumns[i].field.name, kContactColumns[i].length};
  }
  return fields;
}();
inline constexpr std::size_t kDbfPhoneLength = kDashedPhoneLength;

constexpr bool DbfFieldNamesFit() {
  for (const DbfField& field : kDbfFields) {
    if (field.name.empty() || field.name.size() >= kDbfFieldNameWidth) return false;
  }
  return true;
}
static_assert(DbfFieldNamesFit(), "a field name has 1 to 10 bytes and a 0x00 after it");

inline constexpr std::size_t kDbfHeaderSize =
    kDbfDescriptorSize + kDbfFields.size() * kDbfDescriptorSize + 1;  // the terminator
static_assert(kDbfHeaderSize == 385);

// Byte offset of field `index` (counted from 0) within a table record; byte 0 is the flag.
constexpr std::size_t DbfFieldOffset(std::size_t index) {
  std::size_t offset = 1;
  for (std::size_t i = 0; i < index; ++i) offset += kDbfFields[i].length;
  return offset;
}

inline constexpr std::size_t kDbfRecordSize = DbfFieldOffset(kDbfFields.size());
static_assert(kDbfRecordSize == 1 + 218);
static_assert(kDbfHeaderSize < 1 << 16 && kDbfRecordSize < 1 << 16, "both are 16-bit numbers");

}  // namespace pvx

#endif  // PVX_FORMATS_DBF_DBF_LAYOUT_H_
