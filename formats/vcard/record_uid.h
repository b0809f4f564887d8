// The UID of a contact's vCard: a name-based UUID (RFC 4122 version 5,
// SHA-1) in the namespace kContactUidNamespace, whose name is the record's
// number in the file, as eight bytes with the highest first, followed by
// the record's 218 bytes. The same record at the same place in the same
// file always gets the same UID, so that an address book that imports an
// export again updates its contacts rather than adding them twice; any
// other record, or the same bytes at another place, gets another one.
#ifndef PVX_FORMATS_VCARD_RECORD_UID_H_
#define PVX_FORMATS_VCARD_RECORD_UID_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "formats/dbf/dbf_table.h"
#include "formats/vcard/sha1_blocks.h"

namespace pvx {

using Sha1Digest = std::array<std::uint8_t, 20>;
using Uuid = std::array<std::uint8_t, 16>;

// SHA-1 (FIPS 180-4) of `bytes`, its blocks compressed by `blocks`.
Sha1Digest Sha1(std::span<const std::uint8_t> bytes, Sha1Blocks blocks = BestSha1Blocks());

// The name-based UUID, version 5, of `name` in `name_space`.
Uuid NameBasedUuid(const Uuid& name_space, std::span<const std::uint8_t> name);

// The UUID's 36 characters, as 8-4-4-4-12 lower-case hexadecimal digits.
using UuidChars = std::array<char, 36>;
UuidChars UuidCharsOf(const Uuid& uuid);
std::string UuidText(const Uuid& uuid);

// The namespace of every contact's UID: 4ca37a82-a37e-43ff-9345-db5126bab4d1,
// chosen at random once for these programs and never changed.
inline constexpr Uuid kContactUidNamespace = {0x4C, 0xA3, 0x7A, 0x82, 0xA3, 0x7E, 0x43, 0xFF,
                                              0x93, 0x45, 0xDB, 0x51, 0x26, 0xBA, 0xB4, 0xD1};

// The UID of record `number` (from 1) holding `record`, as UuidText() writes it.
std::string ContactUid(ContactRecordBytes record, std::uint64_t number);
// The same characters, made without the heap.
UuidChars ContactUidChars(ContactRecordBytes record, std::uint64_t number);

}  // namespace pvx

#endif  // PVX_FORMATS_VCARD_RECORD_UID_H_
