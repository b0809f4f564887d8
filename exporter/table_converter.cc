#include "exporter/table_converter.h"

namespace pvx {
namespace {

// Large blocks keep the system calls few; both buffers are allocated once per run.
constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

ConvertResult ConvertTable(InputFile& in, OutputFile& out, std::uint32_t count, const DbfDate& date,
                           ProgressRow& progress) {
  BufferedReader reader(in, kBufferSize);
  BufferedWriter writer(out, kBufferSize);

  const DbfHeader header = StampHeader(date, count);
  if (writer.Append(header) != 0) {
    return {ConvertStatus::kWriteFailed, writer.error()};
  }

  ContactRecord PVXrecordIn;
  DbfRecord PVXrecordOut;
  PrepareRecordOut(PVXrecordOut);
  for (std::uint64_t i = 1; i <= count; ++i) {
    if (reader.ReadExact(PVXrecordIn) != PVXrecordIn.size()) {
      return {ConvertStatus::kReadFailed, reader.error()};
    }
    progress.Show(i);
    ConvertRecord(PVXrecordIn, PVXrecordOut);
    if (writer.Append(PVXrecordOut) != 0) {
      return {ConvertStatus::kWriteFailed, writer.error()};
    }
  }
  if (writer.Flush() != 0) return {ConvertStatus::kWriteFailed, writer.error()};
  return {};
}

}  // namespace pvx
