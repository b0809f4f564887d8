// The cores of both programs under calls that fail: the N-th read of the
// input, or the N-th write of the output, fails, for N = 1, 2, 3, ... until
// the run gets through. Every failure must be reported as a failure with its
// errno value, never as success, and what reached the output before it must
// be the start of what a run without failure writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <string>
#include <string_view>

#include "common/buffered_io.h"
#include "common/console.h"
#include "common/contact_record.h"
#include "common/memory_file.h"
#include "formats/dbf/dbf_table.h"
#include "formats/dbf/dbf_writer.h"
#include "importer/rules/label_importer.h"
#include "importer/rules/state_table.h"

namespace pvx {
namespace {

// Far more failure points than there are calls in any run here.
constexpr int kMostCalls = 100000;

struct Faults {
  int failing_read = 0;   // 0: no read fails
  int failing_write = 0;  // 0: no write fails
};

StateTable States() {
  std::string bytes = "ILIllinois";
  bytes.resize(kStateEntrySize, ' ');
  StateTable states;
  states.Load({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return states;
}

// Labels of every shape the reader knows: CR LF, lone CR and lone LF, NULs,
// blank lines of spaces, a block of twelve lines and one of two.
std::string Labels() {
  std::string labels;
  for (int i = 0; i < 40; ++i) {
    labels += "Ann Lee\r\n1 Oak Rd\r\nJoliet, Illinois 60431-1234\r\n\r\n";
    labels += "Bo Kim\r2 Elm St\rPeoria IL 61602\r   \r";
    labels += "Cy\0Dee\n3 Ash Ct\nSpringfield IL\n\n";
    for (int line = 1; line <= 12; ++line) labels += "Line " + std::to_string(line) + "\r\n";
    labels += "\r\nJust Two\r\nLines\r\n\r\n";
  }
  return labels;
}

struct Imported {
  ImportResult result;
  std::string records;
};

Imported Import(std::string_view labels, Faults faults) {
  MemoryInput in(labels, 7);  // many reads, each line split across several
  if (faults.failing_read != 0) in.FailOnCall(faults.failing_read, EIO);
  MemoryOutput out;
  if (faults.failing_write != 0) out.FailOnCall(faults.failing_write, ENOSPC);
  MemoryOutput screen;
  Console console(screen, /*is_terminal=*/false);
  ProgressRow progress(console, 14, 14, " ", " ");
  BufferedWriter writer(out, 2 * kRecordSize);
  Imported imported;
  imported.result = ImportLabels(in, States(), 0, writer, progress);
  // As pvxin does: what is buffered is passed on, also before the failure is reported.
  const int flush_error = writer.Flush();
  if (imported.result.status == ImportStatus::kDone && flush_error != 0) {
    imported.result = {ImportStatus::kWriteFailed, flush_error, imported.result.record_number};
  }
  imported.records = out.bytes();
  return imported;
}

struct WalkCase {
  const char* name;
  bool reads;  // walk the reads, else the writes
  int error;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class PvxinCoreFaultTest : public testing::TestWithParam<WalkCase> {};

TEST_P(PvxinCoreFaultTest, EveryFailingCallIsReportedAndKeepsTheRecordsBeforeIt) {
  const WalkCase& c = GetParam();
  const std::string labels = Labels();
  const Imported good = Import(labels, {});
  ASSERT_EQ(good.result.status, ImportStatus::kDone);
  ASSERT_EQ(good.records.size(), 4 * 40 * kRecordSize);

  int failures = 0;
  for (int n = 1; n < kMostCalls; ++n) {
    const Imported run = Import(labels, c.reads ? Faults{n, 0} : Faults{0, n});
    if (run.result.status == ImportStatus::kDone) {
      EXPECT_EQ(run.records, good.records);
      break;
    }
    SCOPED_TRACE(n);
    ++failures;
    EXPECT_EQ(run.result.status, c.reads ? ImportStatus::kReadFailed : ImportStatus::kWriteFailed);
    EXPECT_EQ(run.result.error, c.error);
    EXPECT_EQ(run.records.size() % kRecordSize, 0u);
    EXPECT_TRUE(std::string_view(good.records).starts_with(run.records));
  }
  // The walk went through many failure points before the run got through.
  EXPECT_GT(failures, 10);
}

INSTANTIATE_TEST_SUITE_P(All, PvxinCoreFaultTest,
                         testing::Values(WalkCase{"LabelRead", true, EIO},
                                         WalkCase{"RecordWrite", false, ENOSPC}),
                         [](const auto& info) { return std::string(info.param.name); });

// Enough records for several blocks of the conversion's output buffer.
constexpr DbfDate kDate{2024, 2, 29};
constexpr std::uint32_t kContacts = 5 * kConvertBufferSize / 219;

struct Converted {
  ConvertResult result;
  std::string table;
};

Converted Convert(std::string_view records, Faults faults) {
  MemoryInput in(records, 16 * 1024);
  if (faults.failing_read != 0) in.FailOnCall(faults.failing_read, EIO);
  MemoryOutput out;
  if (faults.failing_write != 0) out.FailOnCall(faults.failing_write, ENOSPC);
  MemoryOutput screen;
  Console console(screen, /*is_terminal=*/false);
  ProgressRow progress(console, 25, 26, "", "");
  Converted converted;
  converted.result = ConvertTable(in, out, kContacts, kDate, progress);
  converted.table = out.bytes();
  return converted;
}

class PvxoutCoreFaultTest : public testing::TestWithParam<WalkCase> {};

TEST_P(PvxoutCoreFaultTest, EveryFailingCallIsReportedAndWhatWasWrittenStartsTheTable) {
  const WalkCase& c = GetParam();
  std::string records;
  for (std::uint32_t i = 0; i < kContacts; ++i) {
    for (std::size_t at = 0; at < kRecordSize; ++at) {
      records += static_cast<char>('A' + (i * 7 + at) % 26);
    }
  }
  const Converted good = Convert(records, {});
  ASSERT_EQ(good.result.status, ConvertStatus::kComplete);
  // Records split between two reads or two writes are converted like all the others.
  const DbfHeader header = StampHeader(kDate, kContacts);
  std::string expected(header.begin(), header.end());
  for (std::uint32_t i = 0; i < kContacts; ++i) {
    ContactRecord in;
    std::copy_n(records.begin() + std::ptrdiff_t{i} * kRecordSize, kRecordSize, in.begin());
    DbfRecord out;
    PrepareRecordOut(out);
    ConvertRecord(in, out);
    expected.append(out.begin(), out.end());
  }
  ASSERT_EQ(good.table, expected);

  int failures = 0;
  for (int n = 1; n < kMostCalls; ++n) {
    const Converted run = Convert(records, c.reads ? Faults{n, 0} : Faults{0, n});
    if (run.result.status == ConvertStatus::kComplete) {
      EXPECT_EQ(run.table, good.table);
      break;
    }
    SCOPED_TRACE(n);
    ++failures;
    EXPECT_EQ(run.result.status,
              c.reads ? ConvertStatus::kReadFailed : ConvertStatus::kWriteFailed);
    EXPECT_EQ(run.result.error, c.error);
    EXPECT_TRUE(std::string_view(good.table).starts_with(run.table));
  }
  EXPECT_GT(failures, 2);
}

INSTANTIATE_TEST_SUITE_P(All, PvxoutCoreFaultTest,
                         testing::Values(WalkCase{"ContactRead", true, EIO},
                                         WalkCase{"TableWrite", false, ENOSPC}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pvx
