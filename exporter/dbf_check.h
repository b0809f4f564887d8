// Telling a dBASE III table by its header, so that pvxout replaces only a
// table and never takes one for a contact record file.
#ifndef PVX_EXPORTER_DBF_CHECK_H_
#define PVX_EXPORTER_DBF_CHECK_H_

#include "common/file_system.h"
#include "common/posix_file.h"

namespace pvx {

// Whether the file open for reading as `file` is a dBASE III table: version
// byte 0x03 or 0x83 (with a memo file), a header of at least one field
// descriptor that ends in the terminator 0x0D, a record of at least one byte
// besides the deletion flag, and a length of exactly the header and the
// records that the header counts, or one byte more when that byte is the
// end-of-file mark 0x1A. Reads through `files` at fixed positions; the
// file's offset stays. A file that cannot be read is no table.
bool IsDbaseTable(FileSystem& files, const PosixFile& file);

}  // namespace pvx

#endif  // PVX_EXPORTER_DBF_CHECK_H_
