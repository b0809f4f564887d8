#include "formats/dbf/dbf_table.h"

#include "common/little_endian.h"

namespace pvx {
namespace {

constexpr std::uint8_t kRecordInUse = ' ';
constexpr std::uint8_t kPhoneDash = '-';

constexpr DbfHeader BuildFileHeader() {
  DbfHeader header{};
  header[kDbfVersionAt] = kDbfVersion;
  EncodeFixed16(header.data() + kDbfHeaderSizeAt, kDbfHeaderSize);
  EncodeFixed16(header.data() + kDbfRecordSizeAt, kDbfRecordSize);
  for (std::size_t n = 0; n < kDbfFields.size(); ++n) {
    const std::size_t at = kDbfDescriptorSize * (n + 1);
    for (std::size_t i = 0; i < kDbfFields[n].name.size(); ++i) {
      header[at + i] = static_cast<std::uint8_t>(kDbfFields[n].name[i]);
    }
    header[at + kDbfFieldTypeAt] = kDbfFieldTypeCharacter;
    header[at + kDbfFieldLengthAt] = static_cast<std::uint8_t>(kDbfFields[n].length);
  }
  header[kDbfHeaderSize - 1] = kDbfHeaderTerminator;
  return header;
}

constexpr std::size_t kPhoneOut = DbfFieldOffset(kOutPhone);
constexpr std::size_t kFirstDashOut = kPhoneOut + kPhoneFirstDashAt;
constexpr std::size_t kSecondDashOut = kPhoneOut + kPhoneSecondDashAt;

// Copies a whole field of the contact record to table field `out`.
void CopyWhole(ContactRecordBytes PVXrecordIn, Field in, DbfRecordBytes PVXrecordOut,
               ColumnIndex out) {
  In_to_Out(PVXrecordIn, in.offset, PVXrecordOut, DbfFieldOffset(out), in.width);
}

}  // namespace

constinit const DbfHeader FileHeader = BuildFileHeader();

std::optional<std::uint8_t> DbfLanguageDriver(int number) {
  for (const CodePage& code_page : kCodePages) {
    if (code_page.number == number) return code_page.dbf_language_driver;
  }
  return std::nullopt;
}

DbfHeader StampHeader(const DbfDate& date, std::uint32_t count, std::uint8_t language_driver) {
  DbfHeader header = FileHeader;
  header[kDbfYearAt] = static_cast<std::uint8_t>(date.year - kDbfFirstYear);
  header[kDbfMonthAt] = static_cast<std::uint8_t>(date.month);
  header[kDbfDayAt] = static_cast<std::uint8_t>(date.day);
  EncodeFixed32(header.data() + kDbfCountAt, count);
  header[kDbfLanguageDriverAt] = language_driver;
  return header;
}

void PrepareRecordOut(DbfRecordBytes PVXrecordOut) {
  PVXrecordOut[0] = kRecordInUse;
  PVXrecordOut[kFirstDashOut] = kPhoneDash;
  PVXrecordOut[kSecondDashOut] = kPhoneDash;
}

void ConvertRecord(ContactRecordBytes PVXrecordIn, DbfRecordBytes PVXrecordOut) {
  // In the order of the contact record's fields. Spelled out one by one, every
  // copy has a fixed size and becomes a few moves instead of a call.
  CopyWhole(PVXrecordIn, kLastName, PVXrecordOut, kOutLastName);
  CopyWhole(PVXrecordIn, kFirstName, PVXrecordOut, kOutFirstName);
  CopyWhole(PVXrecordIn, kCompany, PVXrecordOut, kOutCompany);
  CopyWhole(PVXrecordIn, kNotes, PVXrecordOut, kOutNotes);
  CopyWhole(PVXrecordIn, kMailList, PVXrecordOut, kOutMailList);
  In_to_Out(PVXrecordIn, kPhone.offset, PVXrecordOut, kPhoneOut, 3);
  In_to_Out(PVXrecordIn, kPhone.offset + 3, PVXrecordOut, kFirstDashOut + 1, 3);
  In_to_Out(PVXrecordIn, kPhone.offset + 6, PVXrecordOut, kSecondDashOut + 1, 4);
  CopyWhole(PVXrecordIn, kStreet, PVXrecordOut, kOutStreet);
  CopyWhole(PVXrecordIn, kCity, PVXrecordOut, kOutCity);
  CopyWhole(PVXrecordIn, kState, PVXrecordOut, kOutState);
  CopyWhole(PVXrecordIn, kZipCode, PVXrecordOut, kOutZipCode);
  CopyWhole(PVXrecordIn, kZip4, PVXrecordOut, kOutZip4);
}

}  // namespace pvx
