#include "formats/xlsx/zip_writer.h"

#include <zlib.h>

#include <array>

#include "common/little_endian.h"
#include "formats/xlsx/zip_layout.h"

namespace pvx {
namespace {

// An offset or size that the writer's caller keeps within 32 bits.
std::uint32_t Fixed32(std::uint64_t value) { return static_cast<std::uint32_t>(value); }

// The fields that the local and the central header share, from the version
// needed on, at their offsets in the local header from `at`.
void EncodeSharedFields(std::uint8_t* at, std::uint16_t flags, std::uint16_t method,
                        std::uint32_t crc, std::uint32_t deflated_size, std::uint32_t size,
                        std::size_t name_length) {
  EncodeFixed16(at + kZipVersionNeededAt, kZipVersion20);
  EncodeFixed16(at + kZipFlagsAt, flags);
  EncodeFixed16(at + kZipMethodAt, method);
  EncodeFixed16(at + kZipTimeAt, kZipEarliestTime);
  EncodeFixed16(at + kZipDateAt, kZipEarliestDate);
  EncodeFixed32(at + kZipCrcAt, crc);
  EncodeFixed32(at + kZipCompressedSizeAt, deflated_size);
  EncodeFixed32(at + kZipSizeAt, size);
  EncodeFixed16(at + kZipNameLengthAt, static_cast<std::uint16_t>(name_length));
  EncodeFixed16(at + kZipExtraLengthAt, 0);
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

void ZipWriter::Append(std::span<const std::uint8_t> bytes) {
  out_.Append(bytes);
  written_ += bytes.size();
}

void ZipWriter::WriteLocalHeader(const Entry& entry) {
  std::array<std::uint8_t, kZipLocalHeaderSize> header{};
  EncodeFixed32(header.data(), kZipLocalHeaderSignature);
  const bool described = (entry.flags & kZipFlagDataDescriptor) != 0;
  EncodeSharedFields(header.data(), entry.flags, entry.method, described ? 0 : entry.crc,
                     described ? 0 : entry.deflated_size, described ? 0 : entry.size,
                     entry.name.size());
  Append(header);
  Append(Bytes(entry.name));
}

void ZipWriter::AddStored(std::string_view name, std::string_view bytes) {
  const std::uint32_t crc =
      Fixed32(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), Fixed32(bytes.size())));
  const Entry& entry =
      entries_.emplace_back(Entry{std::string(name), 0, kZipMethodStored, crc,
                                  Fixed32(bytes.size()), Fixed32(bytes.size()), Fixed32(written_)});
  WriteLocalHeader(entry);
  Append(Bytes(bytes));
}

void ZipWriter::ReplaceStored(std::string_view name, std::string_view bytes) {
  std::erase_if(entries_, [name](const Entry& entry) { return entry.name == name; });
  AddStored(name, bytes);
}

void ZipWriter::BeginDeflated(std::string_view name) {
  WriteLocalHeader(entries_.emplace_back(Entry{std::string(name), kZipFlagDataDescriptor,
                                               kZipMethodDeflated, 0, 0, 0, Fixed32(written_)}));
}

void ZipWriter::EndDeflated(std::uint32_t crc, std::uint64_t deflated_size, std::uint64_t size) {
  written_ += deflated_size;  // written by the caller
  Entry& entry = entries_.back();
  entry.crc = crc;
  entry.deflated_size = Fixed32(deflated_size);
  entry.size = Fixed32(size);
  std::array<std::uint8_t, kZipDataDescriptorSize> descriptor{};
  EncodeFixed32(descriptor.data(), kZipDataDescriptorSignature);
  EncodeFixed32(descriptor.data() + kZipDescriptorCrcAt, entry.crc);
  EncodeFixed32(descriptor.data() + kZipDescriptorCompressedSizeAt, entry.deflated_size);
  EncodeFixed32(descriptor.data() + kZipDescriptorSizeAt, entry.size);
  Append(descriptor);
}

void ZipWriter::Finish() {
  const std::uint64_t directory_offset = written_;
  for (const Entry& entry : entries_) {
    std::array<std::uint8_t, kZipCentralHeaderSize> header{};
    EncodeFixed32(header.data(), kZipCentralHeaderSignature);
    EncodeFixed16(header.data() + kZipVersionMadeByAt, kZipVersion20);
    EncodeSharedFields(header.data() + kZipCentralShift, entry.flags, entry.method, entry.crc,
                       entry.deflated_size, entry.size, entry.name.size());
    // The comment, the disk and the attributes are 0.
    EncodeFixed32(header.data() + kZipLocalHeaderOffsetAt, entry.offset);
    Append(header);
    Append(Bytes(entry.name));
  }
  std::array<std::uint8_t, kZipEndRecordSize> end{};
  EncodeFixed32(end.data(), kZipEndRecordSignature);
  EncodeFixed16(end.data() + kZipEntriesOnDiskAt, static_cast<std::uint16_t>(entries_.size()));
  EncodeFixed16(end.data() + kZipEntriesAt, static_cast<std::uint16_t>(entries_.size()));
  EncodeFixed32(end.data() + kZipDirectorySizeAt, Fixed32(written_ - directory_offset));
  EncodeFixed32(end.data() + kZipDirectoryOffsetAt, Fixed32(directory_offset));
  Append(end);
}

}  // namespace pvx
