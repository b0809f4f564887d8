// The eleven columns that every format writes a contact in, in their order:
// the table's fields, the CSV row's and the workbook's cells. Each is filled
// from a field of the contact record and named after it; the telephone
// number's ten characters are written as three, a dash, three, a dash and
// four, so its column is two bytes wider than its field.
#ifndef PVX_FORMATS_CONTACT_COLUMNS_H_
#define PVX_FORMATS_CONTACT_COLUMNS_H_

#include <array>
#include <cstddef>

#include "common/contact_record.h"

namespace pvx {

struct ContactColumn {
  Field field;         // where its text comes from, and its name
  std::size_t length;  // the bytes of its text, blanks filling it out
};

inline constexpr std::size_t kDashedPhoneLength = kPhone.width + 2;
// Where the two dashes stand in the telephone number's column.
inline constexpr std::size_t kPhoneFirstDashAt = 3;
inline constexpr std::size_t kPhoneSecondDashAt = 7;
static_assert(kPhoneSecondDashAt + 1 + 4 == kDashedPhoneLength);

inline constexpr std::array<ContactColumn, 11> kContactColumns{{
    {kLastName, kLastName.width},
    {kFirstName, kFirstName.width},
    {kCompany, kCompany.width},
    {kPhone, kDashedPhoneLength},
    {kStreet, kStreet.width},
    {kCity, kCity.width},
    {kState, kState.width},
    {kZipCode, kZipCode.width},
    {kZip4, kZip4.width},
    {kMailList, kMailList.width},
    {kNotes, kNotes.width},
}};

// The bytes of every column together.
inline constexpr std::size_t kColumnsLength = [] {
  std::size_t length = 0;
  for (const ContactColumn& column : kContactColumns) length += column.length;
  return length;
}();
static_assert(kColumnsLength == kRecordSize - kLeadWordWidth + 2);

// Where each column is: its place in kContactColumns.
enum ColumnIndex : std::size_t {
  kOutLastName,
  kOutFirstName,
  kOutCompany,
  kOutPhone,
  kOutStreet,
  kOutCity,
  kOutState,
  kOutZipCode,
  kOutZip4,
  kOutMailList,
  kOutNotes,
};
static_assert(kContactColumns[kOutPhone].field.offset == kPhone.offset &&
              kContactColumns[kOutNotes].field.offset == kNotes.offset);

}  // namespace pvx

#endif  // PVX_FORMATS_CONTACT_COLUMNS_H_
