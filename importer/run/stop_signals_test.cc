#include "importer/run/stop_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/file_system.h"
#include "common/memory_file.h"
#include "importer/run/pvxin.h"
#include "tests/e2e_support.h"

namespace pvx {
namespace {

constexpr std::size_t kRecordSize = 218;
// Enough labels for many writes, and to be converted on several threads.
constexpr int kLabels = 20000;

// Sends the process `signal_number` in the middle of the `call`-th write to
// the contact file or read of the labels: half of the write is done, then the
// signal, then the rest, as when a signal lands while write(2) is at work.
class SignalingFiles : public FileSystem {
 public:
  enum class On { kWrite, kRead };
  SignalingFiles(On on, int call, int signal_number)
      : on_(on), call_(call), signal_number_(signal_number) {}

  int Write(PosixFile& file, std::span<const std::uint8_t> bytes) override {
    if (on_ != On::kWrite || ++calls_ != call_) return FileSystem::Write(file, bytes);
    const std::size_t half = bytes.size() / 2;
    if (const int error = FileSystem::Write(file, bytes.first(half)); error != 0) return error;
    ::kill(::getpid(), signal_number_);
    return FileSystem::Write(file, bytes.subspan(half));
  }
  ReadResult Read(PosixFile& file, std::span<std::uint8_t> buffer) override {
    if (on_ == On::kRead && ++calls_ == call_) ::kill(::getpid(), signal_number_);
    return FileSystem::Read(file, buffer);
  }

 private:
  On on_;
  int call_;
  int signal_number_;
  int calls_ = 0;  // the import may read on a thread of its own, but only one thread reads
};

// Makes every call for real and keeps the size of each write to the contact file.
class CountingFiles : public FileSystem {
 public:
  int Write(PosixFile& file, std::span<const std::uint8_t> bytes) override {
    writes.push_back(bytes.size());
    return FileSystem::Write(file, bytes);
  }
  std::vector<std::size_t> writes;
};

struct StopCase {
  const char* name;
  SignalingFiles::On on;
  int call;
  int signal_number;
  int cpus;
  // Whether the run had written exactly what the first `call` writes wrote
  // when the signal took it back.
  bool up_to_the_write = false;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopSignalTest : public testing::TestWithParam<StopCase> {
 protected:
  void SetUp() override {
    std::string labels;
    for (int i = 0; i < kLabels; ++i) {
      labels += "Ann Lee" + std::to_string(i) + "\r\n1 Oak Rd\r\nJoliet IL 60431\r\n\r\n";
    }
    e2e::WriteFile(dir_ / "labels.txt", labels);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs pvxin into `contacts` with its console in `transcript`, which also
  // gets the last number from a run that a signal ends, and the lines of
  // such a run on standard error in `errors`.
  int Import(const std::string& contacts, const std::string& transcript, FileSystem& files,
             int cpus, const std::string& errors = "errors.txt", bool quiet = false) {
    PosixFile out(::open(Path(transcript).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    PosixFile error_file(::open(Path(errors).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    Console console(out, /*is_terminal=*/false);
    MemoryOutput error_lines;
    PvxinOptions options{{Path("labels.txt"), Path(contacts)}};
    options.quiet = quiet;
    return RunPvxin(options, console,
                    {false, PVX_STATE_TABLE, cpus, files, error_lines, out.fd(), error_file.fd()});
  }

  e2e::TempDir dir_;
};

// From a label file, which can be read again, the signal takes back every
// record of the run.
TEST_P(StopSignalTest, TakesTheRunsRecordsBackAndEndsByTheSignalWithTheFileAsBefore) {
  const StopCase& c = GetParam();
  // The writes are blocks on the file's multiples of 256 KiB, so the run
  // that counts them starts from the same two records.
  const std::string before(2 * kRecordSize, 'o');
  e2e::WriteFile(dir_ / "full.pvx", before);
  CountingFiles counting;
  ASSERT_EQ(Import("full.pvx", "full.txt", counting, c.cpus), kExitConverted);
  ASSERT_EQ(e2e::ReadFile(dir_ / "full.pvx").size(), before.size() + kLabels * kRecordSize);

  e2e::WriteFile(dir_ / "stopped.pvx", before);
  EXPECT_EXIT(
      {
        const struct rlimit no_core = {};  // none of the core SIGQUIT would dump
        setrlimit(RLIMIT_CORE, &no_core);
        SignalingFiles files(c.on, c.call, c.signal_number);
        Import("stopped.pvx", "stopped.txt", files, c.cpus, "stopped_errors.txt");
      },
      testing::KilledBySignal(c.signal_number), "");
  EXPECT_EQ(e2e::ReadFile(dir_ / "stopped.pvx"), before);
  const std::string errors = e2e::ReadFile(dir_ / "stopped_errors.txt");
  const std::string taken_back = " records taken back; the file is as it was\n";
  const std::string prefix = "pvxin: " + Path("stopped.pvx") + ": ";
  if (c.up_to_the_write) {
    ASSERT_GE(counting.writes.size(), static_cast<std::size_t>(c.call));
    std::size_t written = 0;
    for (int i = 0; i < c.call; ++i) written += counting.writes[static_cast<std::size_t>(i)];
    // The whole records the run had added; the one split by its next write is no record.
    std::string count = std::to_string((before.size() + written) / kRecordSize - 2);
    for (std::size_t at = count.size(); at > 3; at -= 3) count.insert(at - 3, ",");
    EXPECT_EQ(errors, prefix + count + taken_back);
  }
  // The file's own count again, once the run had written; nothing else.
  const std::string number = errors.empty() ? "" : " 2 ";
  EXPECT_TRUE(errors.empty() || (errors.starts_with(prefix) && errors.ends_with(taken_back)))
      << errors;
  EXPECT_TRUE(e2e::ReadFile(dir_ / "stopped.txt").ends_with("Record Number" + number + "\n"))
      << e2e::ReadFile(dir_ / "stopped.txt");
}

// A quiet run shows no number, from the handler either; standard error still tells.
TEST_P(StopSignalTest, QuietRunShowsNothingButTheRecordsTakenBack) {
  const StopCase& c = GetParam();
  const std::string before(2 * kRecordSize, 'o');
  e2e::WriteFile(dir_ / "stopped.pvx", before);
  EXPECT_EXIT(
      {
        const struct rlimit no_core = {};
        setrlimit(RLIMIT_CORE, &no_core);
        SignalingFiles files(c.on, c.call, c.signal_number);
        Import("stopped.pvx", "stopped.txt", files, c.cpus, "stopped_errors.txt", true);
      },
      testing::KilledBySignal(c.signal_number), "");
  EXPECT_EQ(e2e::ReadFile(dir_ / "stopped.pvx"), before);
  EXPECT_EQ(e2e::ReadFile(dir_ / "stopped.txt"), "");
  const std::string errors = e2e::ReadFile(dir_ / "stopped_errors.txt");
  EXPECT_TRUE(errors.empty() || errors.ends_with(" taken back; the file is as it was\n")) << errors;
  if (c.up_to_the_write) {
    EXPECT_NE(errors, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, StopSignalTest,
    testing::Values(
        // The write in progress is done, and no later one is made.
        StopCase{"TermDuringAWrite", SignalingFiles::On::kWrite, 3, SIGTERM, 1, true},
        StopCase{"IntDuringAWriteOnManyThreads", SignalingFiles::On::kWrite, 3, SIGINT, 4, true},
        // No write is in progress: the run ends at once, from the handler. Six
        // reads come first: the state table's two, the labels' read ahead and
        // the contact file's first and last record.
        StopCase{"HupWhileTheLabelsAreRead", SignalingFiles::On::kRead, 9, SIGHUP, 1, false},
        StopCase{"TermWhileTheReaderThreadReads", SignalingFiles::On::kRead, 9, SIGTERM, 4, false},
        // Ctrl-\, the users' and the timers' signals are stops as well.
        StopCase{"QuitDuringAWrite", SignalingFiles::On::kWrite, 3, SIGQUIT, 1, true},
        StopCase{"Usr1WhileTheLabelsAreRead", SignalingFiles::On::kRead, 9, SIGUSR1, 1, false},
        StopCase{"AlrmDuringAWriteOnManyThreads", SignalingFiles::On::kWrite, 3, SIGALRM, 4, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A signal that the program was started with ignored (nohup) stays ignored.
TEST(StopSignalsTest, IgnoredSignalStaysIgnored) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before;
  sigaction(SIGHUP, &ignore, &before);
  CatchStopSignals({});
  struct sigaction during;
  sigaction(SIGHUP, nullptr, &during);
  EXPECT_EQ(ReleaseStopSignals(), 0);
  sigaction(SIGHUP, &before, nullptr);
  EXPECT_EQ(during.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace pvx
