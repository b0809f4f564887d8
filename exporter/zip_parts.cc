#include "exporter/zip_parts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/little_endian.h"

namespace pvx {
namespace {

// The records of a ZIP archive that are read: each begins with its signature.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;     // "PK\3\4"
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;   // "PK\1\2"
constexpr std::uint32_t kEndOfDirectorySignature = 0x06054B50;  // "PK\5\6"
// The end record: the directory's size at 12 and its offset at 16, then the comment's length.
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kDirectorySizeAt = 12, kDirectoryOffsetAt = 16;
constexpr std::size_t kMostCommentSize = 0xFFFF;
// A directory entry: the lengths of its name, extra field and comment at 28, 30 and 32, then
// the name.
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kNameLengthAt = 28, kExtraLengthAt = 30, kCommentLengthAt = 32;
// Far more than the few dozen parts of a workbook; a larger directory is no workbook's.
constexpr std::size_t kMostDirectorySize = 1 << 20;

// Reads exactly `bytes.size()` bytes at `offset`.
bool ReadExactAt(FileSystem& files, const PosixFile& file, std::span<std::uint8_t> bytes,
                 off_t offset) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ReadResult read =
        files.ReadAt(file, bytes.subspan(filled), offset + static_cast<off_t>(filled));
    if (read.error != 0 || read.count == 0) return false;
    filled += read.count;
  }
  return true;
}

bool DirectoryListsPart(std::span<const std::uint8_t> directory, std::string_view part) {
  for (std::size_t at = 0; directory.size() - at >= kCentralHeaderSize;) {
    if (DecodeFixed32(directory.data() + at) != kCentralHeaderSignature) return false;
    const std::size_t name_length = DecodeFixed16(directory.data() + at + kNameLengthAt);
    const std::size_t entry_size = kCentralHeaderSize + name_length +
                                   DecodeFixed16(directory.data() + at + kExtraLengthAt) +
                                   DecodeFixed16(directory.data() + at + kCommentLengthAt);
    if (directory.size() - at < entry_size) return false;
    const std::string_view name(
        reinterpret_cast<const char*>(directory.data()) + at + kCentralHeaderSize, name_length);
    if (name == part) return true;
    at += entry_size;
  }
  return false;
}

}  // namespace

bool ZipHoldsPart(FileSystem& files, const PosixFile& file, std::string_view part) {
  struct stat st;
  std::uint8_t signature[4];
  if (files.StatFile(file, st) != 0 || st.st_size < static_cast<off_t>(kEndRecordSize) ||
      !ReadExactAt(files, file, signature, 0) ||
      DecodeFixed32(signature) != kLocalHeaderSignature) {
    return false;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::size_t tail_size =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndRecordSize + kMostCommentSize));
  std::vector<std::uint8_t> tail(tail_size);
  if (!ReadExactAt(files, file, tail, static_cast<off_t>(size - tail_size))) return false;
  // The end record is the last one whose comment reaches the end of the file.
  for (std::size_t at = tail_size - kEndRecordSize + 1; at-- > 0;) {
    if (DecodeFixed32(tail.data() + at) != kEndOfDirectorySignature ||
        at + kEndRecordSize + DecodeFixed16(tail.data() + at + kEndRecordSize - 2) != tail_size) {
      continue;
    }
    const std::uint64_t directory_size = DecodeFixed32(tail.data() + at + kDirectorySizeAt);
    const std::uint64_t directory_offset = DecodeFixed32(tail.data() + at + kDirectoryOffsetAt);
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
