// The parts a ZIP archive holds, as its central directory lists them: what
// tells an Office Open XML workbook from other ZIP files (documents,
// presentations, archives), which begin with the same bytes, and where the
// reader of a workbook finds each part's bytes.
//
// Only the 32-bit records are read: an archive that needs ZIP64 (4 GiB and
// more, 65,535 parts and more) is no workbook a spreadsheet saves.
#ifndef PVX_FORMATS_XLSX_ZIP_PARTS_H_
#define PVX_FORMATS_XLSX_ZIP_PARTS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"
#include "common/posix_file.h"

namespace pvx {

// A part as the central directory lists it.
struct ZipEntry {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t size = 0;
  std::uint32_t local_header_offset = 0;
};

struct ZipDirectory {
  // The parts listed, up to the first entry that is not one.
  std::vector<ZipEntry> entries;
  std::uint64_t file_size = 0;
  // The errno of a failed read, or 0.
  int error = 0;
  // Why the file is no ZIP archive whose directory can be read whole
  // ("no ZIP archive: ..."), or empty.
  std::string malformed;

  // The part named `name`, or nullptr.
  const ZipEntry* Find(std::string_view name) const;
};

// The central directory of the file open for reading as `file`, which is a
// ZIP archive when it begins with a local file header and its directory is
// found from its end record. An archive with a comment of any length, or
// with ZIP64 records, is looked for as far as the 64 KiB and the 32-bit
// offsets of the end record reach. Reads through `files` at fixed
// positions, at most 64 KiB and the directory (at most 1 MiB), so the
// file's offset stays.
ZipDirectory ReadZipDirectory(FileSystem& files, const PosixFile& file);

// Whether the file is a ZIP archive whose central directory lists a part
// named `part`; a file that cannot be read holds no part.
bool ZipHoldsPart(FileSystem& files, const PosixFile& file, std::string_view part);

// Reads exactly `bytes.size()` bytes at `offset`: 0, the errno of a failed
// read, or -1 when the file ends first.
int ReadExactAt(FileSystem& files, const PosixFile& file, std::span<std::uint8_t> bytes,
                off_t offset);

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_ZIP_PARTS_H_
