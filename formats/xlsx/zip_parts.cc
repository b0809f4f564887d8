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

// Lists the entries of `bytes` in `directory` up to the first that is not one.
void ListEntries(std::span<const std::uint8_t> bytes, ZipDirectory& directory) {
  std::size_t at = 0;
  while (bytes.size() - at >= kZipCentralHeaderSize) {
    const std::uint8_t* header = bytes.data() + at;
    if (DecodeFixed32(header) != kZipCentralHeaderSignature) break;
    const std::size_t name_length = DecodeFixed16(header + kZipCentralNameLengthAt);
    const std::size_t entry_size = kZipCentralHeaderSize + name_length +
                                   DecodeFixed16(header + kZipCentralExtraLengthAt) +
                                   DecodeFixed16(header + kZipCommentLengthAt);
    if (bytes.size() - at < entry_size) break;
    const std::uint8_t* shared = header + kZipCentralShift;
    directory.entries.push_back({
        .name =
            std::string(reinterpret_cast<const char*>(header) + kZipCentralHeaderSize, name_length),
        .flags = DecodeFixed16(shared + kZipFlagsAt),
        .method = DecodeFixed16(shared + kZipMethodAt),
        .crc = DecodeFixed32(shared + kZipCrcAt),
        .compressed_size = DecodeFixed32(shared + kZipCompressedSizeAt),
        .size = DecodeFixed32(shared + kZipSizeAt),
        .local_header_offset = DecodeFixed32(header + kZipLocalHeaderOffsetAt),
    });
    at += entry_size;
  }
  if (at != bytes.size()) {
    directory.malformed = "no ZIP archive: its directory holds an entry that is none";
  } else if (directory.entries.empty()) {
    directory.malformed = "no ZIP archive: its directory lists nothing";
  }
}

// Reads the directory that the end record at the end of `tail` gives.
void ReadDirectoryOfTail(FileSystem& files, const PosixFile& file,
                         std::span<const std::uint8_t> tail, ZipDirectory& directory) {
  // The end record is the last one whose comment reaches the end of the file.
  for (std::size_t at = tail.size() - kZipEndRecordSize + 1; at-- > 0;) {
    if (DecodeFixed32(tail.data() + at) != kZipEndRecordSignature ||
        at + kZipEndRecordSize + DecodeFixed16(tail.data() + at + kZipEndCommentLengthAt) !=
            tail.size()) {
      continue;
    }
    const std::uint64_t size = DecodeFixed32(tail.data() + at + kZipDirectorySizeAt);
    const std::uint64_t offset = DecodeFixed32(tail.data() + at + kZipDirectoryOffsetAt);
    if (size > kMostDirectorySize || offset + size > directory.file_size) {
      directory.malformed = "no ZIP archive: its directory lies beyond the file";
      return;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    const int read = ReadExactAt(files, file, bytes, static_cast<off_t>(offset));
    if (read > 0) directory.error = read;
    if (read != 0) {
      if (read < 0) directory.malformed = "no ZIP archive: its directory is cut short";
      return;
    }
    ListEntries(bytes, directory);
    return;
  }
  directory.malformed = "no ZIP archive: it has no end record";
}

}  // namespace

int ReadExactAt(FileSystem& files, const PosixFile& file, std::span<std::uint8_t> bytes,
                off_t offset) {
  const ReadResult read = ReadFullAt(files, file, bytes, offset);
  if (read.error != 0) return read.error;
  return read.count == bytes.size() ? 0 : -1;
}

const ZipEntry* ZipDirectory::Find(std::string_view name) const {
  const auto entry = std::ranges::find(entries, name, &ZipEntry::name);
  return entry == entries.end() ? nullptr : &*entry;
}

ZipDirectory ReadZipDirectory(FileSystem& files, const PosixFile& file) {
  ZipDirectory directory;
  struct stat st;
  if (const int error = files.StatFile(file, st); error != 0) {
    directory.error = error;
    return directory;
  }
  directory.file_size = static_cast<std::uint64_t>(st.st_size);
  std::uint8_t signature[4];
  const int read =
      directory.file_size < kZipEndRecordSize ? -1 : ReadExactAt(files, file, signature, 0);
  if (read > 0) directory.error = read;
  if (read != 0 || DecodeFixed32(signature) != kZipLocalHeaderSignature) {
    if (read <= 0) directory.malformed = "no ZIP archive: it begins with no local file header";
    return directory;
  }
  const std::size_t tail_size = static_cast<std::size_t>(
      std::min<std::uint64_t>(directory.file_size, kZipEndRecordSize + kZipMostCommentSize));
  std::vector<std::uint8_t> tail(tail_size);
  if (const int tail_read =
          ReadExactAt(files, file, tail, static_cast<off_t>(directory.file_size - tail_size));
      tail_read != 0) {
    if (tail_read > 0) directory.error = tail_read;
    if (tail_read < 0) directory.malformed = "no ZIP archive: it is cut short";
    return directory;
  }
  ReadDirectoryOfTail(files, file, tail, directory);
  return directory;
}

bool ZipHoldsPart(FileSystem& files, const PosixFile& file, std::string_view part) {
  return ReadZipDirectory(files, file).Find(part) != nullptr;
}

}  // namespace pvx
