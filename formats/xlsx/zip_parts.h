// The parts a ZIP archive holds, as its central directory lists them: what
// tells an Office Open XML workbook from other ZIP files (documents,
// presentations, archives), which begin with the same bytes.
#ifndef PVX_FORMATS_XLSX_ZIP_PARTS_H_
#define PVX_FORMATS_XLSX_ZIP_PARTS_H_

#include <string_view>

#include "common/file_system.h"
#include "common/posix_file.h"

namespace pvx {

// Whether the file open for reading as `file` is a ZIP archive (it begins
// with a local file header) whose central directory, found from its end
// record, lists a part named `part`. An archive with a comment of any
// length, or with ZIP64 records, is looked for as far as the 64 KiB and
// the 32-bit offsets of the end record reach; anything else, and a file
// that cannot be read, holds no part. Reads through `files` at fixed
// positions, at most 64 KiB and the central directory, so the file's offset
// stays.
bool ZipHoldsPart(FileSystem& files, const PosixFile& file, std::string_view part);

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_ZIP_PARTS_H_
