#include "exporter/standard_output.h"

#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/buffered_io.h"
#include "formats/record_conversion.h"

namespace pvx {

bool SpoolsStandardOutput(OutputFormat format, bool from_stream) {
  return format == OutputFormat::kXlsx || (format == OutputFormat::kDbf && from_stream);
}

std::string SpoolFolder() {
  const char* const tmpdir = std::getenv("TMPDIR");
  return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

CopyOutResult CopyOut(FileSystem& files, PosixFile& spool, PosixFile& out) {
  if (const int error = files.Seek(spool, 0); error != 0) return {.spool_error = error};
  const IoBuffer buffer = NewIoBuffer(kConvertBufferSize);
  const std::span<std::uint8_t> room(buffer.get(), kConvertBufferSize);
  for (;;) {
    const ReadResult read = files.Read(spool, room);
    if (read.error != 0) return {.spool_error = read.error};
    if (read.count == 0) return {};
    if (const int error = files.Write(out, room.first(read.count)); error != 0) {
      return {.out_error = error};
    }
  }
}

}  // namespace pvx
