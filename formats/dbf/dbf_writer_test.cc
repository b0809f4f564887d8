/*
 * Runs ConvertTable from memory to memory and checks the bytes written, the status, the error and
 * the record numbers shown. ContactBytes makes the input records, Convert runs the conversion, and
 * TableRecord and StampHeader make the bytes expected of it. Because TableRecord calls the same
 * PrepareRecordOut and ConvertRecord as the writer, these tests cover the order, number and ends
 * of the records, not the place of each field. Failures are set on the input or output object
 * before Convert is called.
 */
#include "formats/dbf/dbf_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/little_endian.h"
#include "common/memory_file.h"
#include "tests/support/test_contacts.h"

namespace pvx {
namespace {

// Convert stamps this date and the expected headers are built from it, so both sides must keep
// using the same constant.
constexpr DbfDate kDate{1999, 3, 5};

// A contact record whose fields are filled with `fill`; its last NOTES byte is `last`.
std::string ContactBytes(char fill, char last) {
  // Two zero bytes of lead word and 216 of text make one contact record of 218 bytes.
  std::string record = std::string(2, '\0') + std::string(216, fill);
  // NOTES lies inside the contact record but comes last in the table record, so `last` becomes the
  // final byte of the converted record.
  record[kNotes.end() - 1] = last;
  return record;
}

// `contact` must be no longer than a ContactRecord, since the copy does not check its length.
std::string TableRecord(const std::string& contact) {
  ContactRecord in;
  std::copy(contact.begin(), contact.end(), in.begin());
  DbfRecord out;
  // `out` starts uninitialised and ConvertRecord leaves out the flag and the phone dashes, so this
  // call has to supply them.
  PrepareRecordOut(out);
  ConvertRecord(in, out);
  return std::string(out.begin(), out.end());
}

// Both files are passed by reference, so a test can set a failure before the call and ask `output`
// for its call count afterwards.
Conversion Convert(MemoryInput& input, MemoryOutput& output, std::uint32_t count,
                   RecordsEnd end = RecordsEnd::kAtCount) {
  return RunShowingProgress(output, [&](ProgressRow& progress) {
    return ConvertTable(input, output, count, kDate, progress, kDbfNoLanguageDriver, end);
  });
}

TEST(ConvertTableTest, TableIsTheHeaderThenOneRecordPerContactWithNoEndMarker) {
  const std::string contacts =
      ContactBytes('a', '1') + ContactBytes('b', '2') + ContactBytes('c', '3');
  const DbfHeader header = StampHeader(kDate, 3);
  const std::string expected =
      std::string(header.begin(), header.end()) + TableRecord(ContactBytes('a', '1')) +
      TableRecord(ContactBytes('b', '2')) + TableRecord(ContactBytes('c', '3'));
  // Reads of one byte, of odd sizes and of whole records all make the same table.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, kRecordSize, SIZE_MAX}) {
    SCOPED_TRACE(chunk);
    // Reads of 1 or 7 bytes bring less than a record, so records have to be put together; SIZE_MAX
    // leaves the read size unlimited for the 654 bytes of input.
    MemoryInput input(contacts, chunk);
    MemoryOutput output;
    const Conversion conversion = Convert(input, output, 3);
    EXPECT_EQ(conversion.result.status, ConvertStatus::kComplete);
    ASSERT_EQ(conversion.output.size(), 385u + 219u * 3u);
    EXPECT_EQ(conversion.output, expected);
    EXPECT_EQ(conversion.output.back(), '3');  // the last NOTES byte, not 0x1A
    EXPECT_EQ(conversion.transcript, " 3");
  }
}

TEST(ConvertTableTest, FailedOrShortReadEndsTheConversionAsAReadFailure) {
  // 218 + 218 + 109 bytes: the third record stops halfway.
  const std::string two_and_a_half =
      ContactBytes('a', 'a') + ContactBytes('b', 'b') + ContactBytes('c', 'c').substr(0, 109);
  const struct {
    const char* name;
    int fail_on_call;  // 0: no read fails
    int error;
    const char* transcript;  // the last record read in full
  } kCases[] = {
      {"file ends inside the third record", 0, 0, " 2"},
      {"second read fails", 2, EIO, " 1"},
      {"first read fails", 1, EIO, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // One record per read ties the call number to the record: when call 2 fails, record 1 has
    // already been read and shown.
    MemoryInput input(two_and_a_half, kRecordSize);
    if (c.fail_on_call != 0) input.FailOnCall(c.fail_on_call, c.error);
    MemoryOutput output;
    const Conversion conversion = Convert(input, output, 3);
    EXPECT_EQ(conversion.result.status, ConvertStatus::kReadFailed);
    // A file that ends too early has error 0, which tells it from a read that failed with an error
    // number.
    EXPECT_EQ(conversion.result.error, c.error);
    EXPECT_EQ(conversion.transcript, c.transcript);
  }
}

TEST(ConvertTableTest, StreamEndsAfterItsLastWholeRecordAndNowhereElse) {
  const std::string three =
      ContactBytes('a', 'a') + ContactBytes('b', 'b') + ContactBytes('c', 'c');
  const struct {
    const char* name;
    std::string bytes;
    std::uint32_t most;
    int fail_on_call;  // 0: no read fails
    ConvertStatus status;
    std::uint32_t records;
  } kCases[] = {
      {"three records", three, 10, 0, ConvertStatus::kComplete, 3},
      {"as many records as it may hold", three, 3, 0, ConvertStatus::kComplete, 3},
      {"no record", "", 10, 0, ConvertStatus::kComplete, 0},
      {"ends inside a record", three.substr(0, 2 * kRecordSize + 1), 10, 0,
       ConvertStatus::kNotWholeRecords, 0},
      {"more records than it may hold", three, 2, 0, ConvertStatus::kTooManyRecords, 0},
      {"read fails", three, 10, 2, ConvertStatus::kReadFailed, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // 218 is 31 * 7 + 1, so the first record ends inside a read, and its end cannot be mistaken
    // for the end of a read.
    MemoryInput input(c.bytes, 7);
    if (c.fail_on_call != 0) input.FailOnCall(c.fail_on_call, EIO);
    MemoryOutput output;
    const Conversion conversion = Convert(input, output, c.most, RecordsEnd::kAtEndOfStream);
    EXPECT_EQ(conversion.result.status, c.status);
    // A conversion that does not complete reports 0 records, even when whole records came before
    // the failure.
    EXPECT_EQ(conversion.result.records, c.records);
    if (c.status != ConvertStatus::kComplete) continue;
    // The header says the most; the caller sets the count it finds.
    const DbfHeader header = StampHeader(kDate, c.most);
    std::string expected(header.begin(), header.end());
    for (std::uint32_t i = 0; i < c.records; ++i) {
      // `i * kRecordSize` is where contact record i starts, so the slices follow the input order.
      expected += TableRecord(c.bytes.substr(i * kRecordSize, kRecordSize));
    }
    EXPECT_EQ(conversion.output, expected);
  }
}

TEST(ConvertTableTest, FailedWriteEndsTheConversionAsAWriteFailure) {
  // Enough records for several blocks, so that both the first and a later write are tried.
  constexpr std::uint32_t kCount = 3 * kConvertBufferSize / kDbfRecordSize;
  // The records fill three blocks less at most 218 bytes, and the 385-byte header more than makes
  // up for that, so a second write is certain to be tried.
  std::string contacts;
  for (std::uint32_t i = 0; i < kCount; ++i) contacts += ContactBytes('x', 'x');
  for (int call : {1, 2}) {
    SCOPED_TRACE(call);
    MemoryInput input(contacts);
    MemoryOutput output;
    output.FailOnCall(call, ENOSPC);
    const Conversion conversion = Convert(input, output, kCount);
    EXPECT_EQ(conversion.result.status, ConvertStatus::kWriteFailed);
    EXPECT_EQ(conversion.result.error, ENOSPC);
    EXPECT_EQ(output.calls(), call);  // nothing more is tried after the failure
  }
}

// 70000 needs more than 16 bits: cut to 16 it would be 4464, and the size, the header count or the
// number shown would give that away.
TEST(ConvertTableTest, MoreThan65535RecordsAreCountedAndNumberedInFull) {
  constexpr std::uint32_t kCount = 70000;
  std::string contacts;
  contacts.reserve(kCount * kRecordSize);
  for (std::uint32_t i = 0; i < kCount; ++i) contacts += ContactBytes(' ', ' ');
  MemoryInput input(contacts);
  MemoryOutput output;
  const Conversion conversion = Convert(input, output, kCount);
  EXPECT_EQ(conversion.result.status, ConvertStatus::kComplete);
  EXPECT_EQ(conversion.output.size(), 385u + 219u * kCount);
  // The header holds the count in bytes 4 to 7, lowest byte first.
  EXPECT_EQ(DecodeFixed32(reinterpret_cast<const std::uint8_t*>(conversion.output.data()) + 4),
            kCount);
  EXPECT_EQ(conversion.transcript, " 70000");
}

}  // namespace
}  // namespace pvx
