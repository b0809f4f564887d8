#include "formats/xlsx/zip_part_reader.h"

#include <isa-l/crc.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <utility>

#include "common/little_endian.h"
#include "formats/xlsx/zip_layout.h"

namespace pvx {
namespace {

// The flag of an encrypted part.
constexpr std::uint16_t kFlagEncrypted = 1;

}  // namespace

ZipPartReader::ZipPartReader(FileSystem& files, const PosixFile& file, std::uint64_t file_size,
                             const ZipEntry& entry)
    : files_(files), file_(file), file_size_(file_size), entry_(entry) {}

bool ZipPartReader::Fail(std::string why) {
  malformed_ = entry_.name + ": " + std::move(why);
  ended_ = true;
  return false;
}

bool ZipPartReader::FailRead(int error) {
  error_ = error;
  ended_ = true;
  return false;
}

bool ZipPartReader::Start() {
  started_ = true;
  if ((entry_.flags & kFlagEncrypted) != 0) return Fail("it is encrypted");
  if (entry_.method == kZipMethodStored && entry_.compressed_size != entry_.size) {
    return Fail("it is stored, yet its two sizes differ");
  }
  if (entry_.method != kZipMethodStored && entry_.method != kZipMethodDeflated) {
    return Fail("it is compressed by method " + std::to_string(entry_.method) +
                ", and only stored and deflated parts are read");
  }
  std::uint8_t header[kZipLocalHeaderSize];
  const int read = entry_.local_header_offset + kZipLocalHeaderSize > file_size_
                       ? -1
                       : ReadExactAt(files_, file_, header, entry_.local_header_offset);
  if (read > 0) return FailRead(read);
  if (read < 0 || DecodeFixed32(header) != kZipLocalHeaderSignature) {
    return Fail("its local header is missing");
  }
  data_offset_ = std::uint64_t{entry_.local_header_offset} + kZipLocalHeaderSize +
                 DecodeFixed16(header + kZipNameLengthAt) +
                 DecodeFixed16(header + kZipExtraLengthAt);
  if (data_offset_ + entry_.compressed_size > file_size_) {
    return Fail("its bytes reach beyond the end of the archive");
  }
  if (entry_.method == kZipMethodDeflated) {
    stream_.reset(new (std::nothrow) inflate_state);
    input_.reset(new (std::nothrow) std::uint8_t[kInputSize]);
    if (stream_ == nullptr || input_ == nullptr) return FailRead(ENOMEM);
    isal_inflate_init(stream_.get());
  }
  return true;
}

bool ZipPartReader::Refill() {
  const std::size_t count = static_cast<std::size_t>(
      std::min<std::uint64_t>(kInputSize, entry_.compressed_size - compressed_read_));
  if (count == 0) return Fail("its deflated bytes end before the part does");
  const int read = ReadExactAt(files_, file_, std::span(input_.get(), count),
                               static_cast<off_t>(data_offset_ + compressed_read_));
  if (read > 0) return FailRead(read);
  if (read < 0) return Fail("it is cut short");
  compressed_read_ += count;
  stream_->next_in = input_.get();
  stream_->avail_in = static_cast<std::uint32_t>(count);
  return true;
}

ReadResult ZipPartReader::Given(const std::uint8_t* bytes, std::size_t count, bool at_end) {
  given_ += count;
  crc_ = crc32_gzip_refl(crc_, bytes, count);
  if (given_ > entry_.size || (at_end && given_ != entry_.size)) {
    Fail("it holds another size than its directory entry says");
    return {};
  }
  if (at_end) {
    ended_ = true;
    if (crc_ != entry_.crc) {
      Fail("its CRC-32 does not match: the archive is damaged");
      return {};
    }
  }
  return {count, 0};
}

ReadResult ZipPartReader::Read(std::span<std::uint8_t> buffer) {
  if (!started_ && !Start()) return {0, error_};
  if (ended_ || buffer.empty()) return {0, error_};
  const std::size_t room =
      std::min<std::size_t>(buffer.size(), std::numeric_limits<std::uint32_t>::max());
  if (entry_.method == kZipMethodStored) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(room, entry_.size - given_));
    const int read =
        ReadExactAt(files_, file_, buffer.first(count), static_cast<off_t>(data_offset_ + given_));
    if (read > 0) FailRead(read);
    if (read < 0) Fail("it is cut short");
    if (read != 0) return {0, error_};
    return Given(buffer.data(), count, given_ + count == entry_.size);
  }
  stream_->next_out = buffer.data();
  stream_->avail_out = static_cast<std::uint32_t>(room);
  while (stream_->avail_out == room) {
    if (stream_->avail_in == 0 && !Refill()) return {0, error_};
    if (isal_inflate(stream_.get()) != ISAL_DECOMP_OK) {
      Fail("its deflated bytes are damaged");
      return {};
    }
    if (stream_->block_state == ISAL_BLOCK_FINISH) {
      return Given(buffer.data(), room - stream_->avail_out, /*at_end=*/true);
    }
  }
  return Given(buffer.data(), room - stream_->avail_out, /*at_end=*/false);
}

}  // namespace pvx
