// The dBASE III table that pvxout writes (its layout is dbf_layout.h): the
// 385-byte header, then one 219-byte record per contact record, whose
// deletion flag is always a blank. The file ends with the last byte of the
// last record; no end-of-file byte 0x1A follows it.
#ifndef PVX_FORMATS_DBF_DBF_TABLE_H_
#define PVX_FORMATS_DBF_DBF_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/contact_record.h"
#include "formats/code_pages.h"
#include "formats/dbf/dbf_layout.h"

namespace pvx {

using DbfHeader = std::array<std::uint8_t, kDbfHeaderSize>;
using DbfRecord = std::array<std::uint8_t, kDbfRecordSize>;

// The header template: everything but the date and the record count (bytes 1 to 7, zero here).
extern const DbfHeader FileHeader;

// The date of the last update, as the calendar has it (year 1999, month 1 to 12, day 1 to 31).
struct DbfDate {
  int year;
  int month;
  int day;
};

// The header's year byte counts the years since 1900, so a table's date lies in these years.
inline constexpr int kDbfFirstYear = 1900;
inline constexpr int kDbfLastYear = kDbfFirstYear + 255;

constexpr bool DbfYearFits(int year) { return year >= kDbfFirstYear && year <= kDbfLastYear; }

// The byte of a table that names no code page.
inline constexpr std::uint8_t kDbfNoLanguageDriver = 0x00;

// The language-driver byte that names code page `number`; nullopt for one not in kCodePages.
std::optional<std::uint8_t> DbfLanguageDriver(int number);

// `FileHeader` with the date, `count` and `language_driver` stamped into it:
// bytes 1 to 3 the years since 1900, the month and the day, bytes 4 to 7 the
// count as 32 bits, lowest byte first, and byte 29 the language driver.
// `date.year` must fit the header (DbfYearFits).
DbfHeader StampHeader(const DbfDate& date, std::uint32_t count,
                      std::uint8_t language_driver = kDbfNoLanguageDriver);

// A table record where it lies: in a DbfRecord, or in place in a write buffer.
using DbfRecordBytes = std::span<std::uint8_t, kDbfRecordSize>;

// Sets the bytes that are the same in every record: the flag (a blank, record
// in use) and the two dashes of the telephone number. `ConvertRecord` never
// writes them, so one call serves a whole run when the record stays in place.
void PrepareRecordOut(DbfRecordBytes PVXrecordOut);

// Copies `Count` bytes of `PVXrecordIn` from `InStart` to `PVXrecordOut` at
// `OutStart`. The caller keeps both ranges within the records.
inline void In_to_Out(ContactRecordBytes PVXrecordIn, std::size_t InStart,
                      DbfRecordBytes PVXrecordOut, std::size_t OutStart, std::size_t Count) {
  std::memcpy(PVXrecordOut.data() + OutStart, PVXrecordIn.data() + InStart, Count);
}

// Fills every byte of `PVXrecordOut` but those of `PrepareRecordOut` from the
// contact record, byte for byte; the lead word is not carried over.
void ConvertRecord(ContactRecordBytes PVXrecordIn, DbfRecordBytes PVXrecordOut);

}  // namespace pvx

#endif  // PVX_FORMATS_DBF_DBF_TABLE_H_
