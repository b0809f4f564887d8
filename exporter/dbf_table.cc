#include "exporter/dbf_table.h"

#include <cstring>

#include "common/little_endian.h"

namespace pvx {
namespace {

constexpr std::uint8_t kVersionNoMemo = 0x03;
constexpr std::uint8_t kFieldTypeCharacter = 'C';
constexpr std::uint8_t kHeaderTerminator = 0x0D;
constexpr std::uint8_t kRecordInUse = ' ';
constexpr std::uint8_t kPhoneDash = '-';

// Offsets within the table descriptor and within a field descriptor.
constexpr std::size_t kYearAt = 1, kMonthAt = 2, kDayAt = 3, kCountAt = 4;
constexpr std::size_t kHeaderSizeAt = 8, kRecordSizeAt = 10;
constexpr std::size_t kTypeAt = 11, kLengthAt = 16;

constexpr void Put16(DbfHeader& header, std::size_t at, std::size_t value) {
  header[at] = static_cast<std::uint8_t>(value);
  header[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr DbfHeader BuildFileHeader() {
  DbfHeader header{};
  header[0] = kVersionNoMemo;
  Put16(header, kHeaderSizeAt, kDbfHeaderSize);
  Put16(header, kRecordSizeAt, kDbfRecordSize);
  for (std::size_t n = 0; n < kDbfFields.size(); ++n) {
    const std::size_t at = kDbfDescriptorSize * (n + 1);
    for (std::size_t i = 0; i < kDbfFields[n].name.size(); ++i) {
      header[at + i] = static_cast<std::uint8_t>(kDbfFields[n].name[i]);
    }
    header[at + kTypeAt] = kFieldTypeCharacter;
    header[at + kLengthAt] = static_cast<std::uint8_t>(kDbfFields[n].length);
  }
  header[kDbfHeaderSize - 1] = kHeaderTerminator;
  return header;
}

// Where each table field is, by its place in kDbfFields.
enum DbfFieldIndex : std::size_t {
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

constexpr std::size_t kPhoneOut = DbfFieldOffset(kOutPhone);
constexpr std::size_t kFirstDashOut = kPhoneOut + 3;
constexpr std::size_t kSecondDashOut = kPhoneOut + 7;

struct Copy {
  std::size_t in_start;
  std::size_t out_start;
  std::size_t count;
};

constexpr Copy Whole(Field in, DbfFieldIndex out) {
  return {in.offset, DbfFieldOffset(out), in.width};
}

// In the order of the contact record's fields.
constexpr Copy kCopies[] = {
    Whole(kLastName, kOutLastName),
    Whole(kFirstName, kOutFirstName),
    Whole(kCompany, kOutCompany),
    Whole(kNotes, kOutNotes),
    Whole(kMailList, kOutMailList),
    {kPhone.offset, kPhoneOut, 3},
    {kPhone.offset + 3, kFirstDashOut + 1, 3},
    {kPhone.offset + 6, kSecondDashOut + 1, 4},
    Whole(kStreet, kOutStreet),
    Whole(kCity, kOutCity),
    Whole(kState, kOutState),
    Whole(kZipCode, kOutZipCode),
    Whole(kZip4, kOutZip4),
};

}  // namespace

constinit const DbfHeader FileHeader = BuildFileHeader();

DbfHeader StampHeader(const DbfDate& date, std::uint32_t count) {
  DbfHeader header = FileHeader;
  const int TempYear = date.year;
  const int TempYearHundreds = TempYear / 100;
  header[kYearAt] = static_cast<std::uint8_t>(TempYear - 100 * TempYearHundreds);
  header[kMonthAt] = static_cast<std::uint8_t>(date.month);
  header[kDayAt] = static_cast<std::uint8_t>(date.day);
  EncodeFixed32(header.data() + kCountAt, count);
  return header;
}

void PrepareRecordOut(DbfRecord& PVXrecordOut) {
  PVXrecordOut[0] = kRecordInUse;
  PVXrecordOut[kFirstDashOut] = kPhoneDash;
  PVXrecordOut[kSecondDashOut] = kPhoneDash;
}

void In_to_Out(const ContactRecord& PVXrecordIn, std::size_t InStart, DbfRecord& PVXrecordOut,
               std::size_t OutStart, std::size_t Count) {
  std::memcpy(PVXrecordOut.data() + OutStart, PVXrecordIn.data() + InStart, Count);
}

void ConvertRecord(const ContactRecord& PVXrecordIn, DbfRecord& PVXrecordOut) {
  for (const Copy& copy : kCopies) {
    In_to_Out(PVXrecordIn, copy.in_start, PVXrecordOut, copy.out_start, copy.count);
  }
}

}  // namespace pvx
