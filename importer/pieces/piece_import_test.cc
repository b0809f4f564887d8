// The import in pieces, on any number of threads, against the plain core
// (ImportLabels on the whole input): the same records, the same result and
// the same progress transcript, whatever the threads, the piece sizes, the
// room for records and the kernel, and however the run ends.
#include "importer/pieces/piece_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "bench/label_generator.h"
#include "common/memory_file.h"
#include "importer/pieces/kernel_choice.h"
#include "importer/pieces/ordered_writer.h"
#include "importer/pieces/piece_converter.h"
#include "importer/pieces/piece_cuts.h"
#include "importer/rules/label_importer.h"
#include "importer/rules/label_text.h"
#include "tests/label_test_support.h"

namespace pvx {
namespace {

const StateTable& States() {
  static const StateTable states = InstalledStates();
  return states;
}

// A clock that moves on 40 ms at every reading, so that a terminal's redraws
// depend only on the calls made.
std::chrono::steady_clock::time_point fake_now;
std::chrono::steady_clock::time_point FakeClock() {
  fake_now += std::chrono::milliseconds(40);
  return fake_now;
}

struct Outcome {
  ImportStatus status;
  int error;
  std::int64_t record_number;
  std::string records;
  std::string transcript;
  std::vector<std::size_t> write_sizes;  // of the records, in order
};

void ExpectSame(const Outcome& got, const Outcome& expected) {
  EXPECT_EQ(got.status, expected.status);
  EXPECT_EQ(got.error, expected.error);
  EXPECT_EQ(got.record_number, expected.record_number);
  // Compared as a whole, so that a failure does not print megabytes.
  EXPECT_TRUE(got.records == expected.records)
      << got.records.size() << " bytes of records, expected " << expected.records.size();
  EXPECT_EQ(got.transcript, expected.transcript);
}

struct Failures {
  std::size_t read_fails_after = SIZE_MAX;  // bytes read before every read fails with EIO
  int write_fails_on_call = 0;              // the write that fails with ENOSPC, from 1
  std::size_t disk_bytes = SIZE_MAX;        // the bytes written before the disk is full
};

// Imports `labels` into records numbered on from 5; `options` null runs the plain core.
Outcome Import(std::string_view labels, const PieceOptions* options, Failures failures = {},
               bool terminal = false) {
  MemoryInput in(labels);
  if (failures.read_fails_after != SIZE_MAX) in.FailAfterBytes(failures.read_fails_after, EIO);
  MemoryOutput out;
  if (failures.write_fails_on_call != 0) out.FailOnCall(failures.write_fails_on_call, ENOSPC);
  if (failures.disk_bytes != SIZE_MAX) out.FailAfterBytes(failures.disk_bytes, ENOSPC);
  MemoryOutput screen;
  Outcome outcome;
  {
    Console console(screen, terminal);
    fake_now = {};
    ProgressRow progress(console, 14, 14, " ", " ", &FakeClock);
    // A small buffer, so that a failing write falls inside the run.
    BufferedWriter writer(out, 7 * kRecordSize + 100);
    ImportResult result =
        options ? ImportLabelsInPieces(in, States(), 5, out, writer, progress, *options)
                : ImportLabels(in, States(), 5, writer, progress);
    // As pvxin does: what is still buffered is written, and its failure is the run's.
    if (const int error = writer.Flush(); error != 0 && result.status == ImportStatus::kDone) {
      result = {ImportStatus::kWriteFailed, error, result.record_number};
    }
    progress.Finish();
    console.Flush();
    outcome = {result.status, result.error, result.record_number,
               out.bytes(),   {},           out.write_sizes()};
  }
  outcome.transcript = screen.bytes();
  return outcome;
}

// `labels` with `insert` put in at about `fraction` of the way, after a line end.
std::string WithInsert(std::string labels, double fraction, std::string_view insert) {
  const std::size_t at = labels.find('\n', static_cast<std::size_t>(labels.size() * fraction));
  labels.insert(at + 1, insert);
  return labels;
}

// Twenty-five lines of one block with no blank line among them: more bytes
// than a piece may hold in the tests below.
std::string LongBlock() {
  std::string block;
  for (int i = 0; i < 25; ++i)
    block += "Line " + std::to_string(i) + std::string(900, 'x') + "\r\n";
  return block;
}

// The tests of the records run on every kernel; one that this CPU cannot run is skipped.
class PieceImportKernelTest : public testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override {
    if (!CpuRuns(GetParam())) {
      GTEST_SKIP() << "this CPU cannot run the " << KernelName(GetParam()) << " kernel";
    }
  }

  PieceOptions Options(int workers, std::size_t piece_size, std::size_t longest_piece,
                       std::size_t piece_records) const {
    return {workers, piece_size, longest_piece, piece_records, GetParam()};
  }
};

INSTANTIATE_TEST_SUITE_P(Kernels, PieceImportKernelTest, testing::ValuesIn(kKernels),
                         [](const auto& info) { return std::string(KernelName(info.param)); });

TEST_P(PieceImportKernelTest, PiecesGiveThePlainRecordsWhateverTheThreadsAndSizes) {
  ASSERT_GT(States().StateCount(), 0);
  const std::string generated = MakeLabels(2500);
  std::string nuls = generated;
  for (std::size_t i = 96; i < nuls.size(); i += 97) {
    if (nuls[i] != '\r') nuls.insert(i, 1, '\0');
  }
  const struct {
    const char* name;
    std::string labels;
  } kInputs[] = {
      {"CR LF", generated},
      {"messy", MakeMessyLabels(1500)},
      {"LF", WithLineEnds(generated, "\n")},
      {"lone CR", WithLineEnds(generated, "\r")},
      {"NULs", nuls},
      {"Ctrl-Z", WithInsert(generated, 0.6, "Ann Lee\r\n\x1A\r\n\r\nBob Ray\r\n\r\n")},
      {"blanks, then Ctrl-Z", WithInsert(generated, 0.4, "Ann Lee\r\n  \x1A")},
      {"line too long", WithInsert(generated, 0.5, std::string(kMaxLineLength + 1, 'x') + "\r\n")},
      {"longest line", WithInsert(generated, 0.5, std::string(kMaxLineLength, 'x') + "\r\n\r\n")},
      {"long block", WithInsert(generated, 0.3, LongBlock() + "\r\n")},
      {"long block at the end", generated + LongBlock()},
      {"no blank line at the end", generated + "Ann Lee\r\n1 Main St\r\nChicago IL 60601"},
  };
  const PieceOptions defaults;
  for (const auto& input : kInputs) {
    const Outcome plain = Import(input.labels, nullptr);
    // Threads that spin before they sleep hand the pieces over by another way.
    const struct {
      int workers;
      bool spin;
    } kThreads[] = {{0, false}, {1, false}, {3, false}, {3, true}};
    for (const auto threads : kThreads) {
      for (const std::size_t piece_size :
           {std::size_t{61}, std::size_t{4093}, defaults.piece_size}) {
        for (const std::size_t piece_records :
             {std::size_t{1}, std::size_t{7}, defaults.piece_records}) {
          SCOPED_TRACE(testing::Message() << input.name << ", " << threads.workers << " workers"
                                          << (threads.spin ? " that spin" : "") << ", pieces of "
                                          << piece_size << " bytes, room for " << piece_records);
          PieceOptions options = Options(threads.workers, piece_size, 16 * 1024, piece_records);
          options.spin_before_sleep = threads.spin;
          ExpectSame(Import(input.labels, &options), plain);
        }
      }
    }
  }
}

// Lines of blanks, commas, NULs and a few letters, of every length around the
// 64 bytes that are classified at once, between all kinds of line ends.
TEST_P(PieceImportKernelTest, RandomLinesOfBlanksCommasAndNulsGiveThePlainRecords) {
  std::mt19937 random(20261220);
  const std::string_view kBytes = "  ,,,a\0\tIL";
  const std::string_view kLineEnds[] = {"\r\n", "\n", "\r", "\r\n\r\n", "\n \n"};
  std::string labels;
  while (labels.size() < 200000) {
    const std::size_t length = random() % 80;
    for (std::size_t i = 0; i < length; ++i) labels += kBytes[random() % kBytes.size()];
    labels += kLineEnds[random() % std::size(kLineEnds)];
  }
  const Outcome plain = Import(labels, nullptr);
  ASSERT_GT(plain.records.size(), 1000 * kRecordSize);
  for (const int workers : {0, 2}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    const PieceOptions options = Options(workers, 4093, 64 * 1024, 50);
    ExpectSame(Import(labels, &options), plain);
  }
}

// The numbers drawn on a terminal, in order.
std::vector<std::uint64_t> DrawnNumbers(const std::string& transcript) {
  const std::string draw = "\r\x1b[14G ";
  std::vector<std::uint64_t> numbers;
  for (std::size_t at = transcript.find(draw); at != std::string::npos;
       at = transcript.find(draw, at + 1)) {
    numbers.push_back(std::stoull(transcript.substr(at + draw.size())));
  }
  return numbers;
}

// The number moves once a piece; a terminal still sees the first record's at
// once, the number move on, and the last record's at the end.
TEST(PieceImportTest, ATerminalSeesTheNumberMoveFromTheFirstRecordToTheLast) {
  const std::string labels = MakeLabels(3000);
  const Outcome plain = Import(labels, nullptr, {}, /*terminal=*/true);
  const std::vector<std::uint64_t> plain_numbers = DrawnNumbers(plain.transcript);
  ASSERT_GE(plain_numbers.size(), 2u);
  for (const int workers : {0, 2}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    const PieceOptions options{workers, 4093, 16 * 1024, 100};
    const Outcome pieces = Import(labels, &options, {}, /*terminal=*/true);
    EXPECT_EQ(pieces.status, plain.status);
    EXPECT_TRUE(pieces.records == plain.records);
    const std::vector<std::uint64_t> numbers = DrawnNumbers(pieces.transcript);
    ASSERT_GE(numbers.size(), 3u) << pieces.transcript;
    EXPECT_EQ(numbers.front(), plain_numbers.front());
    EXPECT_EQ(numbers.back(), plain_numbers.back());
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end(), std::greater_equal<>()),
              numbers.end())
        << "the number went back or stood still";
  }
}

// A small file with a CR LF, a lone CR, blank lines of blanks and NULs, a
// line over the bound and a Ctrl-Z, cut into two pieces at every byte.
TEST_P(PieceImportKernelTest, EveryCutOfASmallFileGivesThePlainRecords) {
  using std::string_literals::operator""s;
  const std::string too_long(kMaxLineLength + 1, 'y');
  const std::string kFiles[] = {
      "Ann Lee\r\n1 Main St\r\nChicago IL 60601\r\n \0 \r\n\r\n"
      "Bob Ray\r12 Elm St\rNew York NY 10001\r\r\n"
      "Cy Dee\n3 Oak Ave\nSpringfield, Illinois  62701-1234\n\0\n"
      "Dot Fay\r\n4 Pine Rd\r\nPeoria IL 61602\r\n\r\x1A"
      "Eve Gunn\r\n5 Ash Ct\r\nAlton IL 62002\r\n\r\n"s,
      "Ann Lee\r\n1 Main St\r\nChicago IL 60601\r\n\r\n" + too_long +
          "\r\n\r\nBob Ray\r\n12 Elm St\r\nNew York NY 10001\r\n\r\n",
  };
  for (const std::string& file : kFiles) {
    const Outcome plain = Import(file, nullptr);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    const std::size_t step = file.size() > 1000 ? 997 : 1;
    for (std::size_t end = 0; end <= file.size(); end += step) {
      SCOPED_TRACE(testing::Message() << "cut looked for in the first " << end << " bytes");
      const std::size_t cut = FindLastCut({bytes, end});
      std::string records(2 * PieceOptions{}.piece_records * kRecordSize, '\0');
      auto* room = reinterpret_cast<std::uint8_t*>(records.data());
      const PieceResult first =
          ConvertPieceOn(GetParam(), {bytes, cut}, States(), {room, records.size()});
      if (!first.ended && !first.line_too_long) {
        EXPECT_EQ(first.consumed, cut);
      }
      std::size_t count = first.records;
      bool line_too_long = first.line_too_long;
      if (!first.ended && !first.line_too_long) {
        const PieceResult second =
            ConvertPieceOn(GetParam(), {bytes + cut, file.size() - cut}, States(),
                           {room + count * kRecordSize, records.size() - count * kRecordSize});
        count += second.records;
        line_too_long = second.line_too_long;
      }
      EXPECT_EQ(line_too_long, plain.status == ImportStatus::kLineTooLong);
      EXPECT_EQ(records.substr(0, count * kRecordSize), plain.records);
    }
    // Pieces of a few bytes each, and of a few lines; the long line takes the latter only.
    for (const std::size_t piece_size : {1, 2, 3, 17, 997}) {
      if (piece_size < 997 && file.size() > 1000) continue;
      SCOPED_TRACE(testing::Message() << "pieces of " << piece_size << " bytes");
      const PieceOptions options = Options(2, piece_size, 64 * 1024, 2);
      ExpectSame(Import(file, &options), plain);
    }
  }
}

TEST(PieceImportTest, AReadFailureEndsTheRunAsThePlainRunEndsIt) {
  const std::string labels = MakeLabels(400);
  for (std::size_t fails_after = 0; fails_after < labels.size(); fails_after += 331) {
    SCOPED_TRACE(testing::Message() << "reads fail after " << fails_after << " bytes");
    const Outcome plain = Import(labels, nullptr, {fails_after, 0});
    ASSERT_EQ(plain.status, ImportStatus::kReadFailed);
    for (const int workers : {0, 2}) {
      const PieceOptions options{workers, 1000, 8 * 1024, 5};
      ExpectSame(Import(labels, &options, {fails_after, 0}), plain);
    }
  }
}

// The records go out in blocks on the multiples of kRecordBlockSize in the
// file, which holds 5 records before them: whichever write fails, the output
// cut back to whole records holds the first records of a good run.
TEST(PieceImportTest, WritesAreWholeBlocksOfTheFileAndAFailingOneLeavesItsFirstRecords) {
  const std::string labels = MakeLabels(3000);
  const Outcome good = Import(labels, nullptr);
  ASSERT_GT(good.records.size(), 2 * kRecordBlockSize);
  const std::size_t start = 5 * kRecordSize;
  for (const int workers : {0, 2}) {
    const PieceOptions options{workers, 1000, 8 * 1024, 5};
    const Outcome run = Import(labels, &options);
    EXPECT_TRUE(run.records == good.records);
    std::vector<std::size_t> blocks(run.write_sizes.size(), kRecordBlockSize);
    blocks.front() = kRecordBlockSize - start;
    blocks.back() = (start + good.records.size()) % kRecordBlockSize;
    EXPECT_EQ(run.write_sizes, blocks) << workers << " workers";
    for (int fails_on_call = 1;; ++fails_on_call) {
      SCOPED_TRACE(testing::Message()
                   << workers << " workers, write " << fails_on_call << " fails");
      const Outcome failed = Import(labels, &options, {.write_fails_on_call = fails_on_call});
      if (failed.status == ImportStatus::kDone) {
        EXPECT_TRUE(failed.records == good.records);
        break;
      }
      ASSERT_EQ(failed.status, ImportStatus::kWriteFailed);
      EXPECT_EQ(failed.error, ENOSPC);
      // The blocks before the failed one, which may end inside a record.
      std::size_t written = 0;
      for (int i = 0; i + 1 < fails_on_call; ++i) written += blocks[static_cast<std::size_t>(i)];
      EXPECT_TRUE(failed.records == good.records.substr(0, written));
    }
  }
}

// A thread that spins where no CPU is spare takes it from a worker: only
// where the reader, the writer and every worker have a CPU each do they spin.
TEST(PieceImportTest, ThreadsSpinBeforeTheySleepOnlyWhereEachHasACpu) {
  const std::int64_t large = 100 * 1024 * 1024;
  const struct {
    int cpus;
    bool stream;
    std::int64_t size;
    bool spin;
  } kCases[] = {
      {1, false, large, false}, {2, false, large, false}, {2, true, 0, false},
      {4, false, large, false}, {5, false, large, false}, {6, false, large, true},
      {6, true, 0, true},       {15, false, large, true}, {15, false, 1000, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.cpus << " CPUs, " << (c.stream ? "a stream" : "a file")
                                    << " of " << c.size << " bytes");
    EXPECT_EQ(PiecesFor(c.cpus, c.stream, c.size).spin_before_sleep, c.spin);
  }
}

// Small pieces on the calling thread, on two workers, and on two workers
// whose threads spin before they sleep: each way a run can be stopped.
struct SmallPieceRun {
  const char* name;
  PieceOptions options;
};
std::vector<SmallPieceRun> SmallPieceRuns() {
  PieceOptions spinning{2, 1000, 8 * 1024, 5};
  spinning.spin_before_sleep = true;
  return {{"no threads", {0, 1000, 8 * 1024, 5}},
          {"2 workers", {2, 1000, 8 * 1024, 5}},
          {"2 workers that spin", spinning}};
}

// A disk that fills up anywhere in the run, in the middle of a write: cut back
// to whole records, as pvxin cuts it, the output keeps what the plain run
// keeps, and the run ends as the plain run ends.
TEST(PieceImportTest, AFullDiskKeepsTheRecordsThePlainRunKeeps) {
  const std::string labels = MakeLabels(300);
  const std::size_t all = Import(labels, nullptr).records.size();
  const auto whole = [](const std::string& records) {
    return records.substr(0, records.size() / kRecordSize * kRecordSize);
  };
  for (std::size_t disk = 0;; disk = std::min(disk + 2999, all)) {
    SCOPED_TRACE(testing::Message() << "a disk of " << disk << " bytes");
    const Outcome plain = Import(labels, nullptr, {.disk_bytes = disk});
    ASSERT_EQ(plain.status, disk < all ? ImportStatus::kWriteFailed : ImportStatus::kDone);
    for (const SmallPieceRun& run : SmallPieceRuns()) {
      SCOPED_TRACE(run.name);
      const Outcome pieces = Import(labels, &run.options, {.disk_bytes = disk});
      EXPECT_EQ(pieces.status, plain.status);
      EXPECT_EQ(pieces.error, plain.error);
      EXPECT_TRUE(whole(pieces.records) == whole(plain.records));
      // The number shown is that of the last record handed to a write, never
      // one before the records kept.
      EXPECT_GE(pieces.record_number,
                5 + static_cast<std::int64_t>(pieces.records.size() / kRecordSize));
      // Appended, not concatenated: GCC 12 takes " " + ... + " " here for an overlapping copy.
      std::string shown(1, ' ');
      shown.append(std::to_string(pieces.record_number)).push_back(' ');
      EXPECT_TRUE(pieces.transcript.ends_with(shown)) << pieces.transcript;
    }
    if (disk == all) break;
  }
}

// Labels whose reads run out of memory once `bytes` have been read; the
// reader runs on a thread of its own when there are workers.
class ThrowingInput : public InputFile {
 public:
  ThrowingInput(std::string_view labels, std::size_t bytes) : in_(labels), left_(bytes) {}
  ReadResult Read(std::span<std::uint8_t> buffer) override {
    if (left_ == 0) throw std::bad_alloc();
    const ReadResult read = in_.Read(buffer.first(std::min(buffer.size(), left_)));
    left_ -= read.count;
    return read;
  }

 private:
  MemoryInput in_;
  std::size_t left_;
};

TEST(PieceImportTest, MemoryThatRunsOutOnAThreadIsThrownOnTheCallingOneAfterWholeRecords) {
  const std::string labels = MakeLabels(400);
  const Outcome plain = Import(labels, nullptr);
  for (std::size_t throws_after = 0; throws_after < labels.size(); throws_after += 997) {
    for (const SmallPieceRun& run : SmallPieceRuns()) {
      SCOPED_TRACE(testing::Message()
                   << run.name << ", reads throw after " << throws_after << " bytes");
      ThrowingInput in(labels, throws_after);
      MemoryOutput out;
      MemoryOutput screen;
      Console console(screen, false);
      ProgressRow progress(console, 14, 14, " ", " ");
      BufferedWriter writer(out, 7 * kRecordSize);
      EXPECT_THROW(ImportLabelsInPieces(in, States(), 5, out, writer, progress, run.options),
                   std::bad_alloc);
      writer.Flush();
      // Cut back to whole records, as pvxin cuts it.
      EXPECT_TRUE(plain.records.starts_with(
          out.bytes().substr(0, out.bytes().size() / kRecordSize * kRecordSize)));
    }
  }
}

}  // namespace
}  // namespace pvx
