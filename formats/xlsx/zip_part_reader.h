// One part of a ZIP archive read as a stream of its bytes: stored (method 0)
// or deflated (method 8) parts, inflated by ISA-L's igzip (several times as
// fast as zlib) through an input buffer of fixed size, so memory stays the
// same whatever the part's size. The part's size and CRC-32 are held to the
// directory's when it ends.
#ifndef PVX_FORMATS_XLSX_ZIP_PART_READER_H_
#define PVX_FORMATS_XLSX_ZIP_PART_READER_H_

#include <isa-l/igzip_lib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/file_system.h"
#include "common/input_output.h"
#include "formats/xlsx/zip_parts.h"

namespace pvx {

class ZipPartReader : public InputFile {
 public:
  // Reads `entry` of the archive open as `file`, of `file_size` bytes,
  // through `files` at fixed positions; both must outlive the reader.
  ZipPartReader(FileSystem& files, const PosixFile& file, std::uint64_t file_size,
                const ZipEntry& entry);
  ZipPartReader(const ZipPartReader&) = delete;
  ZipPartReader& operator=(const ZipPartReader&) = delete;

  // Gives the part's next bytes; a count of 0 with no error is its end, or,
  // when malformed() is not empty, the end of what could be read of it.
  ReadResult Read(std::span<std::uint8_t> buffer) override;

  // Why the part cannot be read ("xl/workbook.xml: its CRC-32 does not
  // match"), or empty.
  const std::string& malformed() const { return malformed_; }
  // The bytes given so far.
  std::uint64_t given() const { return given_; }
  // Where the part's bytes start in the archive, once Read() was called.
  std::uint64_t data_offset() const { return data_offset_; }

 private:
  // Finds the part's bytes behind its local header; false when it failed.
  bool Start();
  // Refills the input of the inflater from the archive; false when it failed.
  bool Refill();
  // Counts `count` bytes given at `bytes`, and holds the size and the CRC-32
  // to the directory's at the end: gives the count, or nothing when they differ.
  ReadResult Given(const std::uint8_t* bytes, std::size_t count, bool at_end);
  // End the part as malformed, or as failed with `error`; return false.
  bool Fail(std::string why);
  bool FailRead(int error);

  static constexpr std::size_t kInputSize = 256 * 1024;

  FileSystem& files_;
  const PosixFile& file_;
  std::uint64_t file_size_;
  ZipEntry entry_;
  bool started_ = false;
  bool ended_ = false;
  int error_ = 0;
  std::string malformed_;
  std::uint64_t data_offset_ = 0;      // of the part's bytes in the archive
  std::uint64_t compressed_read_ = 0;  // of them, read so far
  std::uint64_t given_ = 0;            // bytes given
  std::uint32_t crc_ = 0;
  std::unique_ptr<inflate_state> stream_;  // for a deflated part, once started
  std::unique_ptr<std::uint8_t[]> input_;
};

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_ZIP_PART_READER_H_
