// The ZIP archive as pvxout writes and reads it (PKWARE's APPNOTE, without
// ZIP64, encryption or spanning), all numbers little-endian:
//
//   local header 1 | data 1 [| data descriptor 1] | ... | local header n | data n
//   central header 1 | ... | central header n | end record
//
// local header (30 bytes, then the name):
//    0 signature "PK\3\4"   4 version needed    6 flags       8 method
//   10 time                12 date             14 CRC-32     18 compressed size
//   22 size                26 name length      28 extra field length
// data descriptor (16 bytes; only with kFlagDataDescriptor, whose local
// header then holds 0 for the CRC-32 and both sizes):
//    0 signature "PK\7\10"  4 CRC-32            8 compressed size  12 size
// central header (46 bytes, then the name):
//    0 signature "PK\1\2"   4 version made by   6 version needed   8 flags
//   10 method              12 time             14 date           16 CRC-32
//   20 compressed size     24 size             28 name length     30 extra field length
//   32 comment length      34 disk             36 internal attributes
//   38 external attributes 42 local header's offset
// end record (22 bytes, then the comment):
//    0 signature "PK\5\6"   4 this disk         6 the directory's disk
//    8 entries on this disk 10 entries         12 the directory's size
//   16 the directory's offset                  20 comment length
//
// Every size and offset is 32 bits: an archive must stay below 4 GiB, and a
// writer shows that its archives do.
#ifndef PVX_FORMATS_XLSX_ZIP_LAYOUT_H_
#define PVX_FORMATS_XLSX_ZIP_LAYOUT_H_

#include <cstddef>
#include <cstdint>

namespace pvx {

inline constexpr std::uint32_t kZipLocalHeaderSignature = 0x04034B50;     // "PK\3\4"
inline constexpr std::uint32_t kZipDataDescriptorSignature = 0x08074B50;  // "PK\7\10"
inline constexpr std::uint32_t kZipCentralHeaderSignature = 0x02014B50;   // "PK\1\2"
inline constexpr std::uint32_t kZipEndRecordSignature = 0x06054B50;       // "PK\5\6"

// The fields that the local and the central header share, from the version
// needed to the extra field's length, at their offsets in the local header.
inline constexpr std::size_t kZipVersionNeededAt = 4, kZipFlagsAt = 6, kZipMethodAt = 8,
                             kZipTimeAt = 10, kZipDateAt = 12, kZipCrcAt = 14,
                             kZipCompressedSizeAt = 18, kZipSizeAt = 22, kZipNameLengthAt = 26,
                             kZipExtraLengthAt = 28;
inline constexpr std::size_t kZipLocalHeaderSize = kZipExtraLengthAt + 2;
static_assert(kZipLocalHeaderSize == 30);

// The central header is the local one with the version made by put before
// the version needed, and the comment's length, the disk, the attributes and
// the local header's offset after the extra field's length.
inline constexpr std::size_t kZipCentralShift = 2;  // the version made by
inline constexpr std::size_t kZipVersionMadeByAt = 4;
inline constexpr std::size_t kZipCentralNameLengthAt = kZipNameLengthAt + kZipCentralShift;
inline constexpr std::size_t kZipCentralExtraLengthAt = kZipExtraLengthAt + kZipCentralShift;
inline constexpr std::size_t kZipCommentLengthAt = kZipCentralExtraLengthAt + 2;
inline constexpr std::size_t kZipLocalHeaderOffsetAt = kZipCommentLengthAt + 2 + 2 + 2 + 4;
inline constexpr std::size_t kZipCentralHeaderSize = kZipLocalHeaderOffsetAt + 4;
static_assert(kZipCommentLengthAt == 32 && kZipLocalHeaderOffsetAt == 42 &&
              kZipCentralHeaderSize == 46);

// The data descriptor: the CRC-32 and the two sizes after its signature.
inline constexpr std::size_t kZipDescriptorCrcAt = 4, kZipDescriptorCompressedSizeAt = 8,
                             kZipDescriptorSizeAt = 12;
inline constexpr std::size_t kZipDataDescriptorSize = kZipDescriptorSizeAt + 4;

// The end record.
inline constexpr std::size_t kZipEntriesOnDiskAt = 8, kZipEntriesAt = 10, kZipDirectorySizeAt = 12,
                             kZipDirectoryOffsetAt = 16, kZipEndCommentLengthAt = 20;
inline constexpr std::size_t kZipEndRecordSize = kZipEndCommentLengthAt + 2;
static_assert(kZipEndRecordSize == 22);
inline constexpr std::size_t kZipMostCommentSize = 0xFFFF;

// Version 2.0 (deflate, folders), made on MS-DOS (the upper byte 0), so
// that readers take the external attributes of 0 as those of a plain file.
inline constexpr std::uint16_t kZipVersion20 = 20;
// The CRC-32 and the sizes follow the data in a data descriptor.
inline constexpr std::uint16_t kZipFlagDataDescriptor = 1 << 3;
inline constexpr std::uint16_t kZipMethodStored = 0;
inline constexpr std::uint16_t kZipMethodDeflated = 8;
// The earliest time an MS-DOS date holds, 1980-01-01 00:00 (day 1 of month 1
// of year 0), for archives that are the same bytes whenever they are made.
inline constexpr std::uint16_t kZipEarliestDate = (1 << 5) | 1;
inline constexpr std::uint16_t kZipEarliestTime = 0;

// The most an entry's size, a size or offset of the archive can be.
inline constexpr std::uint64_t kZipMostSize = UINT32_MAX;

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_ZIP_LAYOUT_H_
