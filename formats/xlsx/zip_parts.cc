#include "formats/xlsx/zip_parts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/little_endian.h"
#include "formats/xlsx/zip_layout.h"

namespace pvx {
namespace {

// Far more than the few dozen parts of a workbook; a larger directory is no workbook's.
constexpr std::size_t kMostDirectorySize = 1 << 20;

// Reads exactly `bytes.size()` bytes at `offset`.
bool ReadExactAt(FileSystem& files, const PosixFile& file, std::span<std::uint8_t> bytes,
                 off_t offset) {
  const ReadResult read = ReadFullAt(files, file, bytes, offset);
  return read.error == 0 && read.count == bytes.size();
}

bool DirectoryListsPart(std::span<const std::uint8_t> directory, std::string_view part) {
  for (std::size_t at = 0; directory.size() - at >= kZipCentralHeaderSize;) {
    if (DecodeFixed32(directory.data() + at) != kZipCentralHeaderSignature) return false;
    const std::size_t name_length = DecodeFixed16(directory.data() + at + kZipCentralNameLengthAt);
    const std::size_t entry_size = kZipCentralHeaderSize + name_length +
                                   DecodeFixed16(directory.data() + at + kZipCentralExtraLengthAt) +
                                   DecodeFixed16(directory.data() + at + kZipCommentLengthAt);
    if (directory.size() - at < entry_size) return false;
    const std::string_view name(
        reinterpret_cast<const char*>(directory.data()) + at + kZipCentralHeaderSize, name_length);
    if (name == part) return true;
    at += entry_size;
  }
  return false;
}

}  // namespace

bool ZipHoldsPart(FileSystem& files, const PosixFile& file, std::string_view part) {
  struct stat st;
  std::uint8_t signature[4];
  if (files.StatFile(file, st) != 0 || st.st_size < static_cast<off_t>(kZipEndRecordSize) ||
      !ReadExactAt(files, file, signature, 0) ||
      DecodeFixed32(signature) != kZipLocalHeaderSignature) {
    return false;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::size_t tail_size = static_cast<std::size_t>(
      std::min<std::uint64_t>(size, kZipEndRecordSize + kZipMostCommentSize));
  std::vector<std::uint8_t> tail(tail_size);
  if (!ReadExactAt(files, file, tail, static_cast<off_t>(size - tail_size))) return false;
  // The end record is the last one whose comment reaches the end of the file.
  for (std::size_t at = tail_size - kZipEndRecordSize + 1; at-- > 0;) {
    if (DecodeFixed32(tail.data() + at) != kZipEndRecordSignature ||
        at + kZipEndRecordSize + DecodeFixed16(tail.data() + at + kZipEndCommentLengthAt) !=
            tail_size) {
      continue;
    }
    const std::uint64_t directory_size = DecodeFixed32(tail.data() + at + kZipDirectorySizeAt);
    const std::uint64_t directory_offset = DecodeFixed32(tail.data() + at + kZipDirectoryOffsetAt);
    if (directory_size > kMostDirectorySize || directory_offset + directory_size > size) {
      return false;
    }
    std::vector<std::uint8_t> directory(static_cast<std::size_t>(directory_size));
    return ReadExactAt(files, file, directory, static_cast<off_t>(directory_offset)) &&
           DirectoryListsPart(directory, part);
  }
  return false;
}

}  // namespace pvx
