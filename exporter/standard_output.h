// Standard output as where the table goes (OUT named -): which formats go
// there through a spool, where the spool is made, and the copy of the
// complete spool.
#ifndef PVX_EXPORTER_STANDARD_OUTPUT_H_
#define PVX_EXPORTER_STANDARD_OUTPUT_H_

#include <string>
#include <string_view>

#include "common/file_system.h"
#include "common/posix_file.h"
#include "exporter/output_format.h"

namespace pvx {

// Whether `out_name` names standard output: kStandardInputName, and the names that lead
// to descriptor 1 itself (/dev/stdout, /dev/fd/1, /proc/self/fd/1), whose link leads to no
// file that could be replaced where standard output is a pipe or a terminal.
bool NamesStandardOutput(std::string_view out_name);

// Whether `format` must be written into an unnamed temporary file that is
// then copied to standard output: a workbook, and a table whose record count
// a stream (`from_stream`) gives only at its end, cannot be written to a
// stream as they go.
bool SpoolsStandardOutput(OutputFormat format, bool from_stream);

// The folder that the spool is made in: $TMPDIR where it is set and not empty, or /tmp.
std::string SpoolFolder();

// Copies the complete `spool` to `out`, from its start: the spool is the copy's input side.
CopyResult CopyOut(FileSystem& files, PosixFile& spool, PosixFile& out);

}  // namespace pvx

#endif  // PVX_EXPORTER_STANDARD_OUTPUT_H_
