#include "formats/dbf/dbf_writer.h"

#include <algorithm>
#include <span>

#include "common/buffered_io.h"

namespace pvx {

ConvertResult ConvertTable(InputFile& in, OutputFile& out, std::uint32_t count, const DbfDate& date,
                           ProgressRow& progress, std::uint8_t language_driver, RecordsEnd end) {
  // The read buffer holds whole records, so that a record is split between
  // two reads only where a stream hands it over so.
  BufferedReader reader(in, kConvertBufferSize / kRecordSize * kRecordSize);
  BufferedWriter writer(out, kConvertBufferSize);

  const DbfHeader header = StampHeader(date, count, language_driver);
  if (writer.Append(header) != 0) {
    return {ConvertStatus::kWriteFailed, writer.error()};
  }

  // A record that is split between two reads, or whose table record is split
  // between two blocks, goes through these two.
  ContactRecord PVXrecordIn;
  DbfRecord PVXrecordOut;
  PrepareRecordOut(PVXrecordOut);
  std::uint64_t number = 0;  // of the last record read
  while (number < count) {
    // Every other record is converted from the read buffer straight into the write buffer.
    const std::span<const std::uint8_t> read = reader.Peek();
    const std::span<std::uint8_t> room = writer.Space();
    const std::uint64_t in_place = std::min<std::uint64_t>(
        {read.size() / kRecordSize, room.size() / kDbfRecordSize, count - number});
    // Every block written is the whole buffer, so that each write but the
    // last starts and ends at a multiple of its size in the table: the page
    // cache then takes it in large pieces. The table record that straddles
    // two blocks is converted aside and appended in two parts.
    if (room.empty()) {
      if (writer.Flush() != 0) return {ConvertStatus::kWriteFailed, writer.error()};
      continue;
    }
    if (in_place == 0) {
      bool at_end = false;
      if (const auto failed = ReadNextRecord(reader, PVXrecordIn, end, &at_end)) return *failed;
      if (at_end) break;
      progress.Show(++number);
      ConvertRecord(PVXrecordIn, PVXrecordOut);
      if (writer.Append(PVXrecordOut) != 0) {
        return {ConvertStatus::kWriteFailed, writer.error()};
      }
      continue;
    }
    for (std::uint64_t i = 0; i < in_place; ++i) {
      const DbfRecordBytes record_out(room.data() + i * kDbfRecordSize, kDbfRecordSize);
      progress.Show(++number);
      // The write buffer holds older bytes, so each record there needs its constant bytes.
      PrepareRecordOut(record_out);
      ConvertRecord(ContactRecordBytes(read.data() + i * kRecordSize, kRecordSize), record_out);
    }
    reader.Consume(in_place * kRecordSize);
    writer.Commit(in_place * kDbfRecordSize);
  }
  return FinishConversion(reader, writer, number, count, end);
}

}  // namespace pvx
