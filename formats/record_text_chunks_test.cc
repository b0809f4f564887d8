#include "formats/record_text_chunks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <string>

#include "common/memory_file.h"
#include "formats/code_pages.h"
#include "formats/csv/csv_table.h"
#include "formats/vcard/vcard_file.h"
#include "tests/support/generated_contacts.h"
#include "tests/support/test_contacts.h"

namespace pvx {
namespace {

// Small chunks, so that a few records fill several and many more than the ring holds.
constexpr std::size_t kChunkRecords = 8;

using TextConversion = ConvertResult (*)(InputFile&, OutputFile&, std::uint32_t, int, ProgressRow&,
                                         RecordsEnd, const TextOptions&);
const struct {
  const char* name;
  TextConversion convert;
} kFormats[] = {{"csv", ConvertCsvInChunks}, {"vcard", ConvertVcardsInChunks}};

// Records of every shape a field takes: blank, of blanks, full, with blanks
// before or after, letters beyond ASCII, the signs the formats quote or
// escape, tabs, line breaks and other control bytes, MAIL_LIST markers.
std::string VariedRecords(std::size_t count) {
  return GeneratedContactFile(11, count, RecordTextBytes() + "\r\n\x01");
}

// Converts the `count` records of `records`, read 1,000 bytes at a time, to
// a file or up to the end of a stream, as `options` say.
Conversion Convert(TextConversion convert, const std::string& records, std::uint32_t count,
                   RecordsEnd end, const TextOptions& options) {
  MemoryInput input(records, 1000);
  MemoryOutput out;
  return RunShowingProgress(out, [&](ProgressRow& progress) {
    return convert(input, out, count, kDosCodePage, progress, end, options);
  });
}

TEST(RecordTextChunksTest, ThreadedTextIsTheOneThreadTextByteForByte) {
  const std::string all = VariedRecords(200);
  for (const auto& format : kFormats) {
    for (const std::size_t workers : {1, 3, 8}) {
      // From no record through one, either side of one and two chunks, to
      // far more chunks than the ring holds.
      for (const std::size_t count : {0, 1, 7, 8, 9, 15, 16, 17, 100, 200}) {
        for (const RecordsEnd end : {RecordsEnd::kAtCount, RecordsEnd::kAtEndOfStream}) {
          SCOPED_TRACE(std::string(format.name) + ", " + std::to_string(workers) + " workers, " +
                       std::to_string(count) +
                       (end == RecordsEnd::kAtCount ? " records of a file" : " of a stream"));
          const std::string records = all.substr(0, count * kRecordSize);
          const auto asked = static_cast<std::uint32_t>(end == RecordsEnd::kAtCount ? count : 900);
          const Conversion plain = Convert(format.convert, records, asked, end, {});
          const Conversion threaded = Convert(format.convert, records, asked, end,
                                              {.workers = workers, .chunk_records = kChunkRecords});
          ASSERT_EQ(plain.result.status, ConvertStatus::kComplete);
          EXPECT_EQ(threaded.result.status, ConvertStatus::kComplete);
          EXPECT_EQ(threaded.result.records, count);
          EXPECT_EQ(threaded.output, plain.output);
          EXPECT_EQ(threaded.transcript, plain.transcript);
        }
      }
    }
  }
}

TEST(RecordTextChunksTest, FailureEndsTheThreadedConversionAsItEndsTheOneThreadOne) {
  // More text than one write of the conversion's buffer holds.
  const std::string records = VariedRecords(3000);
  const struct {
    const char* name;
    std::string input;
    std::uint32_t count;
    RecordsEnd end;
    int read_fails_on_call;
    std::size_t disk_holds;  // bytes, of the text
    ConvertStatus status;
    int error;
  } kCases[] = {
      {"a failed read", records, 3000, RecordsEnd::kAtCount, 2000, SIZE_MAX,
       ConvertStatus::kReadFailed, EIO},
      {"a file cut short", records.substr(0, 30 * kRecordSize), 40, RecordsEnd::kAtCount, 0,
       SIZE_MAX, ConvertStatus::kReadFailed, 0},
      {"a stream that ends inside a record", records.substr(0, 30 * kRecordSize + 100), 900,
       RecordsEnd::kAtEndOfStream, 0, SIZE_MAX, ConvertStatus::kNotWholeRecords, 0},
      {"a stream of more records than asked for", records, 30, RecordsEnd::kAtEndOfStream, 0,
       SIZE_MAX, ConvertStatus::kTooManyRecords, 0},
      {"a disk full at once", records, 3000, RecordsEnd::kAtCount, 0, 0,
       ConvertStatus::kWriteFailed, ENOSPC},
      {"a disk full on the way", records, 3000, RecordsEnd::kAtCount, 0, 300000,
       ConvertStatus::kWriteFailed, ENOSPC},
  };
  for (const auto& format : kFormats) {
    for (const std::size_t workers : {0, 1, 4}) {
      for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(format.name) + ", " + c.name + ", " + std::to_string(workers) +
                     " workers");
        MemoryInput input(c.input, 100);
        if (c.read_fails_on_call != 0) input.FailOnCall(c.read_fails_on_call, EIO);
        MemoryOutput out;
        out.FailAfterBytes(c.disk_holds, ENOSPC);
        const ConvertResult result =
            RunShowingProgress(out, [&](ProgressRow& progress) {
              return format.convert(input, out, c.count, kDosCodePage, progress, c.end,
                                    {.workers = workers, .chunk_records = kChunkRecords});
            }).result;
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.error, c.error);
      }
    }
  }
}

TEST(RecordTextChunksTest, ChunkTextHoldsWhatIsAppendedPastItsRoom) {
  ChunkText text;
  std::string expected;
  for (const std::size_t room : {0, 5}) {
    text.Reserve(room);
    for (std::size_t piece = 0; piece < 300; piece += 7) {
      text.Append(std::string(piece, static_cast<char>('a' + piece % 26)));
      expected.append(piece, static_cast<char>('a' + piece % 26));
    }
    EXPECT_EQ(text.view(), expected);
    text.clear();
    expected.clear();
    EXPECT_EQ(text.view(), "");
  }
}

// Each record's number as its text, until the `fails_at`-th record, whose
// text needs memory that there is none of.
class RunsOutOfMemoryAt final : public RecordText {
 public:
  explicit RunsOutOfMemoryAt(std::uint64_t fails_at) : RecordText(kDosCodePage), at_(fails_at) {}
  void Append(ContactRecordBytes, std::uint64_t number, ChunkText& out) override {
    if (number == at_) throw std::bad_alloc();
    out.Append(std::to_string(number) + "\n");
  }

 private:
  std::uint64_t at_;
};

TEST(RecordTextChunksTest, MemoryThatRunsOutOnAWorkerIsThrownOnTheCallingThread) {
  const std::string records = VariedRecords(100);
  for (const std::size_t workers : {1, 3}) {
    // In the first chunk, a later one, and the last, which the end of the records hands over.
    for (const std::uint64_t fails_at : {1, 50, 100}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, record " + std::to_string(fails_at));
      MemoryInput input(records);
      MemoryOutput out;
      MemoryOutput screen;
      Console console(screen, /*is_terminal=*/false);
      ProgressRow progress(console, 25, 26, "", "");
      EXPECT_THROW(
          ConvertTextInChunks(input, out, 100, progress, RecordsEnd::kAtCount,
                              {.workers = workers, .chunk_records = kChunkRecords}, "header\n",
                              [&] { return std::make_unique<RunsOutOfMemoryAt>(fails_at); }),
          std::bad_alloc);
    }
  }
  // The same text made without a failure: what the failures above stop.
  const std::string three = records.substr(0, 3 * kRecordSize);
  MemoryInput input(three);
  MemoryOutput out;
  const Conversion made = RunShowingProgress(out, [&](ProgressRow& progress) {
    return ConvertTextInChunks(input, out, 3, progress, RecordsEnd::kAtCount,
                               {.workers = 2, .chunk_records = 2}, "header\n",
                               [] { return std::make_unique<RunsOutOfMemoryAt>(0); });
  });
  EXPECT_EQ(made.result.status, ConvertStatus::kComplete);
  EXPECT_EQ(made.output, "header\n1\n2\n3\n");
}

}  // namespace
}  // namespace pvx
