// The real programs run at once and stopped halfway: pvxin runs appending to
// one contact record file together, pvxout reading a file that pvxin appends
// to, and pvxout killed while it writes a table. Nothing may be lost or left
// behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/output_debris.h"
#include "tests/e2e_support.h"

namespace pvx::e2e {
namespace {

namespace fs = std::filesystem;

// Labels whose records tell their run and their place in it: the last name of
// label `i` of run `run` is "R<run>n<i>".
std::string Labels(int run, int count) {
  std::string labels;
  for (int i = 0; i < count; ++i) {
    labels += "Ann R" + std::to_string(run) + "n" + std::to_string(i) +
              "\r\n1 Oak Rd\r\nJoliet IL 60431\r\n\r\n";
  }
  return labels;
}

struct Origin {
  int run = -1;
  int label = -1;
  bool operator==(const Origin&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Origin& origin) {
  return os << "run " << origin.run << " label " << origin.label;
}

// Which label record `index` of `records` was made from.
Origin OriginOf(const std::string& records, std::size_t index) {
  Origin origin;
  const std::string last = records.substr(index * kRecordSize + 2, 20);
  if (std::sscanf(last.c_str(), "R%dn%d", &origin.run, &origin.label) != 2) return {};
  return origin;
}

std::uint32_t RecordCount(const std::string& table) {
  std::uint32_t count = 0;
  for (int i = 3; i >= 0; --i) count = count << 8 | static_cast<std::uint8_t>(table[4 + i]);
  return count;
}

class OverlapTest : public testing::Test {
 protected:
  void SetUp() override { fs::copy_file(PVX_STATE_TABLE, dir_ / "STATEDAT.AAA"); }

  Started Start(const std::string& program, const std::vector<std::string>& args,
                std::optional<std::string> input = std::nullopt) {
    return e2e::Start(program, args, {.cwd = dir_.path(), .input = std::move(input)});
  }

  TempDir dir_;
};

// ---------------------------------------------------------------------------
// Eight pvxin runs at once, each with its own labels, into one file.

constexpr int kRuns = 8;
constexpr int kLabelsPerRun = 20000;

struct AppendCase {
  const char* name;
  std::optional<std::string> before;  // the file's bytes before the runs; none: no file
};

void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }

class PvxinRunsAtOnceTest : public OverlapTest, public testing::WithParamInterface<AppendCase> {};

TEST_P(PvxinRunsAtOnceTest, EveryRunsRecordsAreThereTogetherAndInOrder) {
  const AppendCase& c = GetParam();
  if (c.before) WriteFile(dir_ / "contacts.pvx", *c.before);
  for (int run = 0; run < kRuns; ++run) {
    WriteFile(dir_ / ("labels" + std::to_string(run) + ".txt"), Labels(run, kLabelsPerRun));
  }
  std::vector<Started> started;
  for (int run = 0; run < kRuns; ++run) {
    started.push_back(Start(PVXIN_PATH, {"labels" + std::to_string(run) + ".txt", "contacts.pvx"}));
  }
  std::vector<RunResult> results;
  for (Started& run : started) results.push_back(run.Wait());
  for (const RunResult& result : results) ASSERT_EQ(result.exit_status, 0) << result.output;

  const std::string records = ReadFile(dir_ / "contacts.pvx");
  const std::size_t old_records = c.before ? c.before->size() / kRecordSize : 0;
  ASSERT_EQ(records.size(), (old_records + kRuns * kLabelsPerRun) * kRecordSize);
  EXPECT_EQ(records.substr(0, old_records * kRecordSize),
            c.before ? c.before->substr(0, old_records * kRecordSize) : "");
  // The runs follow each other whole; each shows the number of its own last record.
  std::set<int> runs_seen;
  for (std::size_t at = old_records; at < records.size() / kRecordSize; at += kLabelsPerRun) {
    const int run = OriginOf(records, at).run;
    ASSERT_TRUE(run >= 0 && run < kRuns && runs_seen.insert(run).second) << "record " << at + 1;
    for (int label = 0; label < kLabelsPerRun; ++label) {
      ASSERT_EQ(OriginOf(records, at + label), (Origin{run, label})) << "record " << at + label + 1;
    }
    EXPECT_TRUE(results[run].output.ends_with("Record Number " +
                                              std::to_string(at + kLabelsPerRun) + " \n"))
        << results[run].output;
  }
}

INSTANTIATE_TEST_SUITE_P(All, PvxinRunsAtOnceTest,
                         testing::Values(AppendCase{"NoFileYet", std::nullopt},
                                         AppendCase{"IncompleteTail",
                                                    std::string(3 * kRecordSize, 'o') +
                                                        std::string(100, 't')}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// pvxout while pvxin appends to its input.

TEST_F(OverlapTest, PvxoutDuringAnAppendConvertsAWholeNumberOfTheFirstRecords) {
  constexpr int kLabels = 50000;
  constexpr std::size_t kOldRecords = 100;
  WriteFile(dir_ / "labels.txt", Labels(0, kLabels));
  // pvxout starts once the file has grown by this part of what pvxin appends.
  for (const double part : {0.0, 0.125, 0.25, 0.5, 0.75, 0.875}) {
    SCOPED_TRACE(part);
    const fs::path contacts = dir_ / "contacts.pvx";
    WriteFile(contacts, std::string(kOldRecords * kRecordSize, 'o'));
    Started pvxin = Start(PVXIN_PATH, {"labels.txt", "contacts.pvx"});
    WaitForGrowth(contacts, (kOldRecords + part * kLabels) * kRecordSize, pvxin);
    const RunResult pvxout = Start(PVXOUT_PATH, {"contacts.pvx", "OUT.DBF"}).Wait();
    ASSERT_EQ(pvxin.Wait().exit_status, 0);
    ASSERT_EQ(pvxout.exit_status, 0) << pvxout.output;

    const std::string table = ReadFile(dir_ / "OUT.DBF");
    const std::uint32_t count = RecordCount(table);
    ASSERT_GE(count, kOldRecords);
    ASSERT_EQ(table.size(), kTableHeaderSize + count * kTableRecordSize);
    // The same table as one made afterwards from the file's first `count` records.
    WriteFile(dir_ / "first.pvx", ReadFile(contacts).substr(0, count * kRecordSize));
    ASSERT_EQ(Start(PVXOUT_PATH, {"first.pvx", "FIRST.DBF"}).Wait().exit_status, 0);
    const std::string expected = ReadFile(dir_ / "FIRST.DBF");
    // Past the date, which may differ at midnight; EXPECT_TRUE spares megabytes of output.
    EXPECT_TRUE(table.substr(4) == expected.substr(4));
    for (const char* name : {"contacts.pvx", "OUT.DBF", "first.pvx", "FIRST.DBF"}) {
      fs::remove(dir_ / name);
    }
  }
}

// ---------------------------------------------------------------------------
// A lock held by another program: both programs wait for it.

TEST_F(OverlapTest, BothProgramsWaitForTheLockHolderAndThenSeeOnlyWholeRecords) {
  const std::string first = std::string(kRecordSize, 'a');
  const std::string second = std::string(kRecordSize, 'b');
  WriteFile(dir_ / "labels.txt", Labels(0, 3));
  WriteFile(dir_ / "contacts.pvx", first + second.substr(0, kRecordSize / 2));
  // A writer that holds the file's lock halfway through a record.
  const int writer = open((dir_ / "contacts.pvx").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(writer, F_OFD_SETLK, &whole), 0);

  Started pvxout = Start(PVXOUT_PATH, {"contacts.pvx", "OUT.DBF"});
  Started pvxin = Start(PVXIN_PATH, {"labels.txt", "contacts.pvx"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(pvxout.Running());
  EXPECT_TRUE(pvxin.Running());
  const std::string rest = second.substr(kRecordSize / 2);
  ASSERT_EQ(pwrite(writer, rest.data(), rest.size(), kRecordSize + kRecordSize / 2),
            static_cast<ssize_t>(rest.size()));
  close(writer);

  const RunResult out = pvxout.Wait();
  const RunResult in = pvxin.Wait();
  EXPECT_EQ(in.exit_status, 0);
  EXPECT_TRUE(in.output.ends_with("Record Number 5 \n")) << in.output;
  const std::string records = ReadFile(dir_ / "contacts.pvx");
  ASSERT_EQ(records.size(), 5 * kRecordSize);
  EXPECT_EQ(records.substr(0, 2 * kRecordSize), first + second);
  EXPECT_EQ(OriginOf(records, 2), (Origin{0, 0}));
  // pvxout came before pvxin's records or after them, never amid them.
  ASSERT_EQ(out.exit_status, 0) << out.output;
  const std::uint32_t count = RecordCount(ReadFile(dir_ / "OUT.DBF"));
  EXPECT_TRUE(count == 2 || count == 5) << count;
}

// ---------------------------------------------------------------------------
// A wait for the lock that lasts is told once on standard error; a short one,
// or none, is not.

struct LockWaitCase {
  const char* name;
  bool pvxin;       // else pvxout
  int held_for_ms;  // how long the file stays locked once the run has started; -1: not locked
  bool told;
};

void PrintTo(const LockWaitCase& c, std::ostream* os) { *os << c.name; }

class LockWaitTest : public OverlapTest, public testing::WithParamInterface<LockWaitCase> {};

TEST_P(LockWaitTest, SaysOnceAfterASecondThatItWaitsForAnotherRun) {
  const LockWaitCase& c = GetParam();
  const std::string before(kRecordSize, 'a');
  WriteFile(dir_ / "labels.txt", Labels(0, 3));
  WriteFile(dir_ / "contacts.pvx", before);
  // Another run's lock, as pvxin holds it while it appends.
  const int holder = open((dir_ / "contacts.pvx").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (c.held_for_ms >= 0) {
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &whole), 0);
  }
  Started run = c.pvxin ? Start(PVXIN_PATH, {"labels.txt", "contacts.pvx"})
                        : Start(PVXOUT_PATH, {"contacts.pvx", "OUT.DBF"});
  std::this_thread::sleep_for(std::chrono::milliseconds(std::max(c.held_for_ms, 0)));
  close(holder);
  const RunResult result = run.Wait();
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  const std::string told = std::string(c.pvxin ? "pvxin" : "pvxout") +
                           ": contacts.pvx: waiting for another run to finish with it\n";
  EXPECT_EQ(result.errors, c.told ? told : "");
  // The run did its work once the lock was let go.
  if (c.pvxin) {
    EXPECT_EQ(fs::file_size(dir_ / "contacts.pvx"), 4 * kRecordSize);
  } else {
    EXPECT_EQ(RecordCount(ReadFile(dir_ / "OUT.DBF")), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, LockWaitTest,
                         testing::Values(LockWaitCase{"PvxinHeldBackLong", true, 1600, true},
                                         LockWaitCase{"PvxoutHeldBackLong", false, 1600, true},
                                         LockWaitCase{"PvxinHeldBackBriefly", true, 150, false},
                                         LockWaitCase{"PvxoutHeldBackBriefly", false, 150, false},
                                         LockWaitCase{"PvxinNotHeldBack", true, -1, false},
                                         LockWaitCase{"PvxoutNotHeldBack", false, -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// pvxout killed while it writes a table.

TEST_F(OverlapTest, PvxoutKilledWhileWritingLeavesTheOldTableAndNoOtherFile) {
  constexpr std::size_t kContacts = 200000;
  const std::string old_table = OldTable();
  WriteFile(dir_ / "IN.PVX", std::string(kContacts * kRecordSize, 'c'));
  // A whole run first, for how long one takes here.
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(Start(PVXOUT_PATH, {"IN.PVX", "OUT.DBF"}).Wait().exit_status, 0);
  const auto whole_run = std::chrono::steady_clock::now() - begin;
  ASSERT_EQ(fs::file_size(dir_ / "OUT.DBF"), kTableHeaderSize + kContacts * kTableRecordSize);

  int killed = 0;
  int left_debris = 0;
  for (const double part : {0.0, 0.1, 0.25, 0.4, 0.55}) {
    SCOPED_TRACE(part);
    WriteFile(dir_ / "OUT.DBF", old_table);
    Started pvxout = Start(PVXOUT_PATH, {"IN.PVX", "OUT.DBF"}, "y");
    std::this_thread::sleep_for(whole_run * part);
    pvxout.Signal(SIGKILL);
    const RunResult result = pvxout.Wait();
    std::set<std::string> names = Names(dir_.path());
    // Killed in the moment between the hidden name that the whole new table
    // gets and its rename onto OUT.DBF: the hidden file is debris, which the
    // next run in the folder removes.
    if (std::erase_if(names, [](const std::string& name) {
          return name.starts_with(kHiddenOutputPrefix);
        }) > 0) {
      EXPECT_EQ(result.exit_status, -1);
      ++left_debris;
    }
    EXPECT_EQ(names, (std::set<std::string>{"IN.PVX", "OUT.DBF", "STATEDAT.AAA"}));
    if (result.exit_status == -1 && ReadFile(dir_ / "OUT.DBF") == old_table) {
      ++killed;
    } else {
      // Done before the kill, or killed after the rename while the folder
      // was synced: either way the new table is whole.
      EXPECT_TRUE(result.exit_status == 0 || result.exit_status == -1) << result.exit_status;
      EXPECT_EQ(fs::file_size(dir_ / "OUT.DBF"), kTableHeaderSize + kContacts * kTableRecordSize);
    }
  }
  // Most kills came while the table was being written.
  EXPECT_GE(killed, 3);
  if (left_debris > 0) {
    ASSERT_EQ(Start(PVXOUT_PATH, {"IN.PVX", "OUT.DBF"}, "y").Wait().exit_status, 0);
    EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{"IN.PVX", "OUT.DBF", "STATEDAT.AAA"}));
  }
}

}  // namespace
}  // namespace pvx::e2e
