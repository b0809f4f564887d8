// The contact record file: 218-byte records back to back, from byte 0 to the
// end of the file, with no header, separator or trailer. Record n (counted
// from 1) occupies bytes (n - 1) * 218 to (n - 1) * 218 + 217.
//
// A record is a 16-bit lead word followed by eleven fixed-width text fields.
// Every text field holds 8-bit bytes, left-aligned and filled out to its
// width with blanks (0x20); there is no terminator and no length byte.
#ifndef PVX_COMMON_CONTACT_RECORD_H_
#define PVX_COMMON_CONTACT_RECORD_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace pvx {

// A fixed-width text field of a contact record, reached by offset and width.
// Its name is that of the table column it fills, which every export and
// pvxin's report call it by.
struct Field {
  std::size_t offset;
  std::size_t width;
  std::string_view name;
  constexpr std::size_t end() const { return offset + width; }
};

inline constexpr std::size_t kLeadWordWidth = 2;

// The fields in their order in the record; each begins where the one before ends.
inline constexpr Field kLastName{kLeadWordWidth, 20, "LAST_NAME"};
inline constexpr Field kFirstName{kLastName.end(), 20, "FIRST_NAME"};
inline constexpr Field kCompany{kFirstName.end(), 30, "COMPANY"};
inline constexpr Field kNotes{kCompany.end(), 60, "NOTES"};
inline constexpr Field kMailList{kNotes.end(), 10, "MAIL_LIST"};
inline constexpr Field kPhone{kMailList.end(), 10, "PHONE"};
inline constexpr Field kStreet{kPhone.end(), 35, "STREET"};
inline constexpr Field kCity{kStreet.end(), 20, "CITY"};
inline constexpr Field kState{kCity.end(), 2, "STATE"};
inline constexpr Field kZipCode{kState.end(), 5, "ZIP_CODE"};
inline constexpr Field kZip4{kZipCode.end(), 4, "ZIP4"};

inline constexpr std::size_t kRecordSize = kZip4.end();
static_assert(kRecordSize == 218, "a contact record is 218 bytes");
static_assert(kCity.offset == 187 && kState.offset == 207 && kZip4.offset == 214);

// One record in memory, read and written whole.
using ContactRecord = std::array<std::uint8_t, kRecordSize>;

// The bytes of `field` within `record`.
inline std::span<std::uint8_t> FieldBytes(ContactRecord& record, Field field) {
  return std::span<std::uint8_t>(record).subspan(field.offset, field.width);
}
inline std::span<const std::uint8_t> FieldBytes(const ContactRecord& record, Field field) {
  return std::span<const std::uint8_t>(record).subspan(field.offset, field.width);
}

// A contact record where it lies: in a ContactRecord, or in place in a read
// buffer or a chunk of records.
using ContactRecordBytes = std::span<const std::uint8_t, kRecordSize>;

// Stores `text` into `field`: its first bytes up to the width, then blanks up
// to the width. Returns false when the text was longer than the field and was cut.
// Inline: a record is built from a dozen of these.
inline bool StoreText(ContactRecord& record, Field field, std::string_view text) {
  const std::size_t kept = std::min(text.size(), field.width);
  std::uint8_t* bytes = record.data() + field.offset;
  // An empty view may carry no pointer at all, which memcpy must not be given.
  if (kept > 0) std::memcpy(bytes, text.data(), kept);
  std::memset(bytes + kept, ' ', field.width - kept);
  return text.size() <= field.width;
}

// Number of whole records in a file of `length` bytes; an incomplete tail is not counted.
constexpr std::int64_t WholeRecords(std::int64_t length) {
  return length / static_cast<std::int64_t>(kRecordSize);
}

}  // namespace pvx

#endif  // PVX_COMMON_CONTACT_RECORD_H_
