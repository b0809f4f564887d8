#include "exporter/standard_output.h"

#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/buffered_io.h"
#include "common/command_line.h"
#include "formats/record_conversion.h"

namespace pvx {

bool NamesStandardOutput(std::string_view out_name) {
  return out_name == kStandardInputName || out_name == "/dev/stdout" || out_name == "/dev/fd/1" ||
         out_name == "/proc/self/fd/1";
}

bool SpoolsStandardOutput(OutputFormat format, bool from_stream) {
  return format == OutputFormat::kXlsx || (format == OutputFormat::kDbf && from_stream);
}

std::string SpoolFolder() {
  const char* const tmpdir = std::getenv("TMPDIR");
  return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

CopyResult CopyOut(FileSystem& files, PosixFile& spool, PosixFile& out) {
  if (const int error = files.Seek(spool, 0); error != 0) return {.in_error = error};
  const IoBuffer buffer = NewIoBuffer(kConvertBufferSize);
  RoutedFile from(files, spool);
  RoutedFile to(files, out);
  return CopyToEnd(from, to, {buffer.get(), kConvertBufferSize});
}

}  // namespace pvx
