// For the tests and the fuzzer: the parts of a ZIP archive that pvxout
// wrote, found by its central directory and inflated with zlib, each held
// to the signatures, sizes and CRC-32 that the archive gives.
#ifndef PVX_TESTS_SUPPORT_INFLATED_PARTS_H_
#define PVX_TESTS_SUPPORT_INFLATED_PARTS_H_

#include <zlib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/little_endian.h"
#include "formats/xlsx/zip_layout.h"

namespace pvx {

struct InflatedPart {
  std::uint32_t crc;  // as the directory gives it
  std::string bytes;  // inflated
  bool operator==(const InflatedPart&) const = default;
};

// The parts of `archive` by name; nullopt when a record's signature, a
// part's size or CRC-32, or its deflated bytes are not as the archive says.
inline std::optional<std::map<std::string, InflatedPart>> InflatedParts(std::string_view archive) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(archive.data());
  if (archive.size() < kZipEndRecordSize) return std::nullopt;
  const std::uint8_t* end = bytes + archive.size() - kZipEndRecordSize;
  if (DecodeFixed32(end) != kZipEndRecordSignature) return std::nullopt;
  std::map<std::string, InflatedPart> parts;
  const std::uint8_t* entry = bytes + DecodeFixed32(end + kZipDirectoryOffsetAt);
  for (std::size_t i = 0; i < DecodeFixed16(end + kZipEntriesAt); ++i) {
    const std::uint8_t* shared = entry + kZipCentralShift;
    const std::size_t name_length = DecodeFixed16(entry + kZipCentralNameLengthAt);
    const std::uint8_t* local = bytes + DecodeFixed32(entry + kZipLocalHeaderOffsetAt);
    if (DecodeFixed32(entry) != kZipCentralHeaderSignature ||
        DecodeFixed32(local) != kZipLocalHeaderSignature) {
      return std::nullopt;
    }
    const std::uint8_t* data =
        local + kZipLocalHeaderSize + DecodeFixed16(local + kZipNameLengthAt);
    const std::uint32_t deflated_size = DecodeFixed32(shared + kZipCompressedSizeAt);
    std::string inflated(DecodeFixed32(shared + kZipSizeAt), '\0');
    if (DecodeFixed16(shared + kZipMethodAt) == kZipMethodDeflated) {
      z_stream z{};
      if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
      z.next_in = const_cast<Bytef*>(data);
      z.avail_in = deflated_size;
      z.next_out = reinterpret_cast<Bytef*>(inflated.data());
      z.avail_out = static_cast<uInt>(inflated.size());
      const bool whole = inflate(&z, Z_FINISH) == Z_STREAM_END && z.avail_in == 0;
      inflateEnd(&z);
      if (!whole) return std::nullopt;
    } else {
      inflated.assign(reinterpret_cast<const char*>(data), deflated_size);
    }
    const std::uint32_t crc = DecodeFixed32(shared + kZipCrcAt);
    if (inflated.size() != DecodeFixed32(shared + kZipSizeAt) ||
        crc != crc32(0, reinterpret_cast<const Bytef*>(inflated.data()),
                     static_cast<uInt>(inflated.size()))) {
      return std::nullopt;
    }
    parts[std::string(reinterpret_cast<const char*>(entry) + kZipCentralHeaderSize, name_length)] =
        {crc, std::move(inflated)};
    entry += kZipCentralHeaderSize + name_length;
  }
  return parts;
}

}  // namespace pvx

#endif  // PVX_TESTS_SUPPORT_INFLATED_PARTS_H_
