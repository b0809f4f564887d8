// A ZIP archive (zip_layout.h) written front to back through a
// BufferedWriter, never seeking back: small parts stored whole, and one part
// at a time deflated by the caller as it goes, its CRC-32 and sizes in a data
// descriptor after it. Every date is the earliest, so that the same parts
// make the same archive.
#ifndef PVX_FORMATS_XLSX_ZIP_WRITER_H_
#define PVX_FORMATS_XLSX_ZIP_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/buffered_io.h"

namespace pvx {

class ZipWriter {
 public:
  // Writes to `out`, at the start of the file; the caller keeps the sizes
  // within kZipMostSize. Errors stay in `out`.
  explicit ZipWriter(BufferedWriter& out) : out_(out) {}

  // Writes the part `name` with `bytes` stored as they are.
  void AddStored(std::string_view name, std::string_view bytes);
  // Writes the part `name` again with `bytes`, stored: the directory lists
  // it in place of the one written before, whose bytes stay unlisted.
  void ReplaceStored(std::string_view name, std::string_view bytes);
  // Writes the local header of the deflated part `name`; the caller then
  // writes its deflated bytes to the writer and calls EndDeflated() with
  // the CRC-32 of its bytes, their count and the deflated bytes' count.
  void BeginDeflated(std::string_view name);
  void EndDeflated(std::uint32_t crc, std::uint64_t deflated_size, std::uint64_t size);
  // Writes the central directory and the end record; the archive is then
  // complete once the writer has been flushed.
  void Finish();

  // The bytes of the archive written so far, with a deflated part's once it has ended.
  std::uint64_t written() const { return written_; }

 private:
  struct Entry {
    std::string name;
    std::uint16_t flags;
    std::uint16_t method;
    std::uint32_t crc;
    std::uint32_t deflated_size;
    std::uint32_t size;
    std::uint32_t offset;  // of its local header
  };
  void WriteLocalHeader(const Entry& entry);
  void Append(std::span<const std::uint8_t> bytes);

  BufferedWriter& out_;
  std::vector<Entry> entries_;
  std::uint64_t written_ = 0;  // the bytes of the archive so far
};

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_ZIP_WRITER_H_
