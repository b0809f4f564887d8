// The real programs where a shell, a signal or a stray name used to lose a
// user's data: pvxin given a glob of names, a contact file that is none,
// INT, TERM and HUP during a long import, a file size limit, too little
// memory and a contact file emptied during the run; both programs with a
// standard output that cannot be written and with standard descriptors
// closed. Each case checks the status, the messages and the files afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e_support.h"

namespace pvx::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kBanner =
    "\nParvenox File Conversion Utility\nFor use with PVX version 1.4\n"
    "Converts ASCII label files to .PVX files\n\n";
const std::string kFormating = "Formating New Records\nRecord Number";

// Labels whose records tell them apart: the last name of label i is "Lee<i>".
std::string Labels(int count) {
  std::string labels;
  for (int i = 0; i < count; ++i) {
    labels += "Ann Lee" + std::to_string(i) + "\r\n1 Oak Rd\r\nJoliet IL 60431\r\n\r\n";
  }
  return labels;
}

// The progress row of a run that ends with `records` in a file that was empty.
std::string NumberRow(std::size_t records) {
  return kFormating + (records == 0 ? "" : " " + std::to_string(records) + " ") + "\n";
}

std::string ReadIfThere(const fs::path& path) { return fs::exists(path) ? ReadFile(path) : ""; }

class PvxinMishapTest : public testing::Test {
 protected:
  void SetUp() override { fs::copy_file(PVX_STATE_TABLE, dir_ / "STATEDAT.AAA"); }

  RunResult Pvxin(const Words& args) {
    return e2e::Run(PVXIN_PATH, args, {.cwd = dir_.path(), .input = std::nullopt});
  }
  // The records of a run of pvxin on `labels` into a file of its own.
  std::string FullRun(const std::string& labels) {
    EXPECT_EQ(Pvxin({labels, "full.pvx"}).exit_status, 0);
    return ReadFile(dir_ / "full.pvx");
  }

  TempDir dir_;
};

// ---------------------------------------------------------------------------
// Names that are no contact file: nothing is opened, or nothing is written.

// `pvxin *.txt contacts.pvx` with jan.txt and feb.txt: the shell passes three names.
TEST_F(PvxinMishapTest, GlobOfNamesIsRefusedBeforeAnyFileIsOpened) {
  WriteFile(dir_ / "feb.txt", Labels(2) + "Unfinished Label\r\n");
  WriteFile(dir_ / "jan.txt", Labels(3) + "Unfinished\r\n");
  WriteFile(dir_ / "contacts.pvx", std::string(2 * kRecordSize, 'r'));
  // A state-name table that is a folder gives the fatal report once it is opened.
  fs::remove(dir_ / "STATEDAT.AAA");
  fs::create_directory(dir_ / "STATEDAT.AAA");
  const auto before = Snapshot(dir_.path());
  const RunResult run = Pvxin({"feb.txt", "jan.txt", "contacts.pvx"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, kBanner +
                            "\nInput file and Output file names Required.\n"
                            "PVXIN [ASCII file name] [PVX file name]\n"
                            "See MANUAL.DOC for more Information.\n\n");
  EXPECT_EQ(run.errors,
            "pvxin: extra operand 'contacts.pvx'\nTry 'pvxin --help' for more information.\n");
  EXPECT_EQ(Snapshot(dir_.path()), before);
}

struct NotContactsCase {
  const char* name;
  // Makes what the contact file's name leads to in the folder.
  std::function<void(const fs::path&)> make;
  std::string contacts;  // the contact file's name
  std::string reason;
};

void PrintTo(const NotContactsCase& c, std::ostream* os) { *os << c.name; }

class PvxinNotContactsTest : public PvxinMishapTest,
                             public testing::WithParamInterface<NotContactsCase> {};

TEST_P(PvxinNotContactsTest, IsRefusedByNameAndNotWrittenTo) {
  const NotContactsCase& c = GetParam();
  if (c.contacts.starts_with("/dev/") && !fs::exists(c.contacts)) {
    GTEST_SKIP() << "no " << c.contacts << " on this machine";
  }
  WriteFile(dir_ / "labels.txt", Labels(3));
  c.make(dir_.path());
  const auto before = Snapshot(dir_.path());
  // A FIFO without a reader must not hang the run.
  Started started =
      Start(PVXIN_PATH, {"labels.txt", c.contacts}, {.cwd = dir_.path(), .input = std::nullopt});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (started.Running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(started.Running()) << "pvxin still runs after 20 seconds";
  const RunResult run = started.Wait();
  EXPECT_EQ(run.exit_status, 6);
  EXPECT_EQ(run.output, kBanner + kFormating + "\n\nOutput file is not a PVX file.\n\n");
  EXPECT_EQ(run.errors, "pvxin: " + c.contacts + ": " + c.reason + "\n");
  EXPECT_EQ(Snapshot(dir_.path()), before);
}

const std::string kHoldsText = "holds text, not contact records";
const std::string kNoRegularFile = "is no regular file";

INSTANTIATE_TEST_SUITE_P(
    All, PvxinNotContactsTest,
    testing::Values(
        // `pvxin one.txt notes.txt`: an incomplete tail would be written over.
        NotContactsCase{"LabelFile",
                        [](const fs::path& dir) { WriteFile(dir / "notes.txt", Labels(5) + "x"); },
                        "notes.txt", kHoldsText},
        NotContactsCase{"TextOfShortLinesEndingInLf",
                        [](const fs::path& dir) { WriteFile(dir / "notes.txt", "milk\nbread\n"); },
                        "notes.txt", kHoldsText},
        NotContactsCase{
            "FifoWithoutAReader",
            [](const fs::path& dir) { ASSERT_EQ(mkfifo((dir / "contacts.pvx").c_str(), 0600), 0); },
            "contacts.pvx", kNoRegularFile},
        NotContactsCase{"DevNull", [](const fs::path&) {}, "/dev/null", kNoRegularFile},
        NotContactsCase{"DevFull", [](const fs::path&) {}, "/dev/full", kNoRegularFile}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Signals and limits during a long import.

constexpr int kLongImport = 200000;  // labels: some 9 MB, 44 MB of records

class PvxinSignalTest : public PvxinMishapTest, public testing::WithParamInterface<int> {};

// From a label file, which can be read again, a stopped run takes its records back.
TEST_P(PvxinSignalTest, EndsTheRunByTheSignalWithTheFileAsItWasAndItsNumber) {
  const int signal_number = GetParam();
  WriteFile(dir_ / "labels.txt", Labels(kLongImport));
  const std::string full = FullRun("labels.txt");
  ASSERT_EQ(full.size(), kLongImport * kRecordSize);
  const std::string before = full.substr(0, 2 * kRecordSize);
  int stopped = 0;
  // At once, and once the file has grown by these parts of the full run.
  for (const double part : {-1.0, 0.0, 0.1, 0.3, 0.5, 0.7, 0.9}) {
    SCOPED_TRACE(part);
    const fs::path contacts = dir_ / "contacts.pvx";
    WriteFile(contacts, before);
    Started run = Start(PVXIN_PATH, {"labels.txt", "contacts.pvx"},
                        {.cwd = dir_.path(), .input = std::nullopt});
    if (part >= 0) {
      WaitForGrowth(contacts, before.size() + static_cast<std::uintmax_t>(part * full.size()), run);
    }
    run.Signal(signal_number);
    const RunResult result = run.Wait();
    const std::string records = ReadFile(contacts);
    // The run was done before the signal: it wrote every record, or the
    // signal came after its last write and ended it once its records were
    // in the file.
    if (result.exit_status == 0 || records == before + full) {
      EXPECT_EQ(records, before + full);
      if (result.exit_status != 0) {
        EXPECT_EQ(result.signal, signal_number);
      }
      continue;
    }
    ++stopped;
    EXPECT_EQ(result.signal, signal_number) << result.exit_status;
    EXPECT_EQ(records, before);
    // A run that had written says so, and shows the file's own count again.
    if (!result.errors.empty()) {
      EXPECT_TRUE(result.errors.starts_with("pvxin: contacts.pvx: ")) << result.errors;
      EXPECT_TRUE(result.errors.ends_with(" records taken back; the file is as it was\n"))
          << result.errors;
      EXPECT_TRUE(result.output.ends_with(NumberRow(2))) << result.output;
    }
  }
  EXPECT_GE(stopped, 4);
}

// A slow pipe: its labels cannot be read again, so each is written once it
// has ended and the pipe pauses, and a stop keeps every label ended before
// it; the one begun is dropped.
TEST_P(PvxinSignalTest, SlowPipeKeepsEveryLabelEndedBeforeTheSignal) {
  const int signal_number = GetParam();
  const fs::path fifo = dir_ / "labels.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  WriteFile(dir_ / "typed.txt", Labels(3));
  const std::string three = FullRun("typed.txt");
  Started run = Start(PVXIN_PATH, {"labels.fifo", "contacts.pvx"},
                      {.cwd = dir_.path(), .input = std::nullopt});
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0) << std::strerror(errno);
  const std::string labels = Labels(3) + "Cy Dee\r\n3 Ash Ave\r\n";
  for (std::size_t at = 0; at < labels.size(); at += 40) {
    const std::string part = labels.substr(at, 40);
    ASSERT_EQ(::write(writer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Written while the pipe waits for more; the signal comes in any case.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::error_code error;
  while (fs::file_size(dir_ / "contacts.pvx", error) < 3 * kRecordSize &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  run.Signal(signal_number);
  const RunResult result = run.Wait();
  ::close(writer);
  EXPECT_EQ(result.signal, signal_number) << result.exit_status << result.errors;
  EXPECT_TRUE(ReadFile(dir_ / "contacts.pvx") == three);
  EXPECT_TRUE(result.output.ends_with(NumberRow(3))) << result.output;
  EXPECT_EQ(result.errors, "");
}

// Every signal whose default action ends the process is a stop, Ctrl-\ and
// the timers' and users' signals as well as Ctrl-C.
INSTANTIATE_TEST_SUITE_P(All, PvxinSignalTest,
                         testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// `ulimit -f`: a write that the limit cuts short is a failed write, not a
// kill, and the run's records are taken back; the number shown is the
// file's own count, also when the first write fails.
TEST_F(PvxinMishapTest, FileSizeLimitIsDiskFullAndLeavesTheFileAsItWas) {
  WriteFile(dir_ / "labels.txt", Labels(20000));
  const std::string full = FullRun("labels.txt");
  const struct {
    std::size_t limit;
    std::size_t records_before;
  } kCases[] = {{100, 0}, {1000, 4}, {1000000, 0}, {1000000, 10}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.limit) + " bytes, " + std::to_string(c.records_before));
    const Words limited = {"/usr/bin/prlimit", "--fsize=" + std::to_string(c.limit), PVXIN_PATH};
    if (const std::optional<std::string> why = CannotStart(limited, dir_.path())) {
      GTEST_SKIP() << "cannot run pvxin under a file size limit here: " << *why;
    }
    const std::string before = full.substr(0, c.records_before * kRecordSize);
    WriteFile(dir_ / "contacts.pvx", before);
    Words words = limited;
    words.insert(words.end(), {"labels.txt", "contacts.pvx"});
    const RunResult run = RunWords(words, {.cwd = dir_.path(), .input = std::nullopt});
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_TRUE(
        run.errors.starts_with("pvxin: contacts.pvx: File too large\npvxin: contacts.pvx: "))
        << run.errors;
    EXPECT_TRUE(run.errors.ends_with(" records taken back; the file is as it was\n")) << run.errors;
    EXPECT_EQ(ReadFile(dir_ / "contacts.pvx"), before);
    EXPECT_TRUE(run.output.ends_with(NumberRow(c.records_before) +
                                     "Disk full in module PVXIN at address 000B:001B\n"))
        << run.output;
  }
}

// Too little memory wherever it runs short, on the reader's thread, a
// worker's or the writer's: never an abort.
TEST_F(PvxinMishapTest, TooLittleMemoryIsTheFatalReportAndLeavesTheFileAsItWas) {
  // A run of lines without a blank one, which the import holds in memory up to 4 MiB.
  std::string labels = Labels(20000);
  for (int i = 0; i < 3000000; ++i) labels += "y\r\n";
  labels += "\r\n" + Labels(20000);
  WriteFile(dir_ / "labels.txt", labels);
  const std::string full = FullRun("labels.txt");
  int started = 0;
  int reported = 0;
  std::string why_not;
  for (const int mebibytes : {6, 8, 12, 16, 24, 32, 48, 64, 96, 128}) {
    SCOPED_TRACE(std::to_string(mebibytes) + " MiB");
    Words words = {"/usr/bin/prlimit", "--as=" + std::to_string(mebibytes << 20), PVXIN_PATH};
    if (const std::optional<std::string> why = CannotStart(words, dir_.path())) {
      why_not = *why;
      continue;  // too little to start at all
    }
    ++started;
    fs::remove(dir_ / "contacts.pvx");
    words.insert(words.end(), {"labels.txt", "contacts.pvx"});
    const RunResult run = RunWords(words, {.cwd = dir_.path(), .input = std::nullopt});
    const std::string records = ReadIfThere(dir_ / "contacts.pvx");
    if (run.exit_status == 0) {
      EXPECT_EQ(records, full);
      continue;
    }
    ++reported;
    EXPECT_EQ(run.exit_status, 255) << run.errors;
    EXPECT_EQ(records, "");
    EXPECT_TRUE(run.output.ends_with("Out of memory in module PVXIN at address 000F:000C\n"))
        << run.output;
    // The records made before are taken back when there were any.
    EXPECT_TRUE(run.errors == "pvxin: Cannot allocate memory\n" ||
                (run.errors.starts_with("pvxin: Cannot allocate memory\npvxin: contacts.pvx: ") &&
                 run.errors.ends_with(" taken back; the file is as it was\n")))
        << run.errors;
  }
  if (started == 0) {
    GTEST_SKIP() << "pvxin starts under none of the address space limits tried (a sanitizer "
                    "build reserves far more): "
                 << why_not;
  }
  EXPECT_GT(reported, 0);
}

// --report under an address-space limit: the memory a run needs does not
// grow with the limit (threads once took a stack of `ulimit -s` each, so
// that a larger limit started more of them and failed), and a run that
// fails tells whole lines only, each a line of the full report.
TEST_F(PvxinMishapTest, ReportUnderAMemoryLimitIsWholeLinesAndEveryLargerLimitSucceeds) {
  std::string labels;
  for (int i = 0; i < 30000; ++i) {
    labels += i % 3 == 0
                  ? "Bo Kim" + std::to_string(i) + "\r\nPeoria IL 61602\r\n\r\n"
                  : "Ann Lee" + std::to_string(i) + "\r\n1 Oak Rd\r\nJoliet IL 60431\r\n\r\n";
  }
  WriteFile(dir_ / "labels.txt", labels);
  const std::string full = FullRun("labels.txt");
  const std::string before = full.substr(0, 2 * kRecordSize);
  WriteFile(dir_ / "contacts.pvx", before);
  const RunResult unlimited = Pvxin({"--report", "labels.txt", "contacts.pvx"});
  ASSERT_EQ(unlimited.exit_status, 0);
  int started = 0;
  std::string why_not;
  std::optional<int> first_success;
  for (const int mebibytes : {8, 10, 12, 14, 16, 20, 24, 32, 48, 64, 96}) {
    SCOPED_TRACE(std::to_string(mebibytes) + " MiB");
    Words words = {"/usr/bin/prlimit", "--as=" + std::to_string(mebibytes << 20), PVXIN_PATH};
    if (const std::optional<std::string> why = CannotStart(words, dir_.path())) {
      why_not = *why;
      continue;
    }
    ++started;
    WriteFile(dir_ / "contacts.pvx", before);
    words.insert(words.end(), {"--report", "labels.txt", "contacts.pvx"});
    const RunResult run = RunWords(words, {.cwd = dir_.path(), .input = std::nullopt});
    if (run.exit_status == 0) {
      if (!first_success) first_success = mebibytes;
      EXPECT_TRUE(run.errors == unlimited.errors) << run.errors.substr(0, 500);
      EXPECT_TRUE(ReadFile(dir_ / "contacts.pvx") == before + full);
      continue;
    }
    EXPECT_FALSE(first_success) << "failed although " << *first_success << " MiB were enough";
    EXPECT_EQ(run.exit_status, 255) << run.errors.substr(0, 500);
    EXPECT_TRUE(ReadFile(dir_ / "contacts.pvx") == before);
    // The report's lines come whole and in order, then only the failure's own.
    std::size_t reported = 0;
    for (std::size_t at = 0, end; (end = run.errors.find('\n', at)) != std::string::npos;
         at = end + 1) {
      const std::string line = run.errors.substr(at, end + 1 - at);
      if (line.starts_with("pvxin: ")) {
        reported = std::string::npos;
        continue;
      }
      ASSERT_NE(reported, std::string::npos) << "a report line after the failure: " << line;
      ASSERT_EQ(unlimited.errors.compare(reported, line.size(), line), 0) << line;
      reported += line.size();
    }
    EXPECT_TRUE(run.errors.ends_with("\n"));
  }
  if (started == 0) {
    GTEST_SKIP() << "pvxin starts under none of the address space limits tried (a sanitizer "
                    "build reserves far more): "
                 << why_not;
  }
  EXPECT_TRUE(first_success) << "no limit up to 96 MiB was enough";
}

// `: > contacts.pvx` from another program: the records that follow go to
// the file's new end, never behind a gap of zero bytes.
TEST_F(PvxinMishapTest, FileEmptiedDuringTheRunGetsWholeRecordsAtItsNewEnd) {
  WriteFile(dir_ / "labels.txt", Labels(kLongImport));
  const std::string full = FullRun("labels.txt");
  const fs::path contacts = dir_ / "contacts.pvx";
  std::string records;
  // A run may be done before the file is emptied; a later one is caught in the middle.
  for (int attempt = 0; attempt < 5 && records.empty(); ++attempt) {
    fs::remove(contacts);
    Started run = Start(PVXIN_PATH, {"labels.txt", "contacts.pvx"},
                        {.cwd = dir_.path(), .input = std::nullopt});
    WaitForGrowth(contacts, full.size() / 3, run);
    fs::resize_file(contacts, 0);
    EXPECT_EQ(run.Wait().exit_status, 0);
    records = ReadFile(contacts);
    EXPECT_EQ(records.size() % kRecordSize, 0u);
    EXPECT_TRUE(full.ends_with(records));
  }
  EXPECT_FALSE(records.empty()) << "every run was done before its file was emptied";
}

// Too little memory wherever it runs short, in every format: never an abort,
// and never a table lost or a temporary one left.
TEST(PvxoutMishapTest, TooLittleMemoryIsAFailedWriteThatKeepsTheOldFile) {
  const TempDir dir;
  WriteFile(dir / "IN.PVX", std::string(200 * kRecordSize, 'A'));
  WriteFile(dir / "OLD.PVX", std::string(kRecordSize, 'B'));
  std::string why_not;
  // The limit is on the data segment and private mappings (RLIMIT_DATA),
  // which the conversion's memory comes from; the address space would be
  // spent first on the shared libraries that pvxout loads.
  const auto limit = [](int kibibytes) {
    return Words{"/usr/bin/prlimit", "--data=" + std::to_string(kibibytes << 10)};
  };
  // The least data pvxout starts with, to within 64 KiB, found by trying.
  int least = 0;
  for (int kibibytes = 256; kibibytes <= 65536 && least == 0; kibibytes += 64) {
    Words version = limit(kibibytes);
    version.push_back(PVXOUT_PATH);
    if (const std::optional<std::string> why = CannotStart(version, dir.path())) {
      why_not = *why;
    } else {
      least = kibibytes;
    }
  }
  if (least == 0) {
    GTEST_SKIP() << "pvxout starts under none of the data limits tried (a sanitizer build "
                    "reserves far more): "
                 << why_not;
  }
  int started = 0;
  // Each format with the name the console's texts give its files.
  const std::pair<const char*, std::string> kFormats[] = {
      {"dbf", "DBF"}, {"csv", "CSV"}, {"vcard", "VCF"}};
  for (const auto& [format, tag] : kFormats) {
    SCOPED_TRACE(format);
    const auto pvxout = [&](const Words& before, const std::string& in, const std::string& out) {
      Words words = before;
      words.insert(words.end(), {PVXOUT_PATH, "--yes", std::string("--format=") + format, in, out});
      return RunWords(words, {.cwd = dir.path(), .input = std::nullopt});
    };
    // The file of the format that stands at the name, and the one a run with memory enough writes.
    for (const char* name : {"OLD", "FULL", "OUT"}) fs::remove(dir / name);
    ASSERT_EQ(pvxout({}, "OLD.PVX", "OLD").exit_status, 0);
    ASSERT_EQ(pvxout({}, "IN.PVX", "FULL").exit_status, 0);
    const std::string old_file = ReadFile(dir / "OLD");
    const std::string full = ReadFile(dir / "FULL");
    int started_in_format = 0;
    int reported = 0;
    // Finely from the least, where each run fails somewhere else, then coarsely.
    for (int kibibytes = least; kibibytes <= least + 10240;
         kibibytes += kibibytes < least + 2048 ? 64 : 4096) {
      SCOPED_TRACE(std::to_string(kibibytes) + " KiB");
      Words version = limit(kibibytes);
      version.push_back(PVXOUT_PATH);
      if (const std::optional<std::string> why = CannotStart(version, dir.path())) {
        why_not = *why;
        continue;  // too little to start at all
      }
      ++started;
      ++started_in_format;
      WriteFile(dir / "OUT", old_file);
      const RunResult run = pvxout(limit(kibibytes), "IN.PVX", "OUT");
      EXPECT_EQ(Names(dir.path()),
                (std::set<std::string>{"IN.PVX", "OLD.PVX", "OLD", "FULL", "OUT"}));
      if (run.exit_status == 0) {
        EXPECT_TRUE(ReadFile(dir / "OUT") == full);
        continue;
      }
      ++reported;
      EXPECT_EQ(run.exit_status, 7) << run.errors;
      // Before the run has the names, the process can only name no file.
      if (run.errors != "pvxout: Cannot allocate memory\n") {
        EXPECT_EQ(run.errors, "pvxout: OUT: Cannot allocate memory\n");
        EXPECT_TRUE(run.output.ends_with("Error Detected Writing " + tag + " File.\n\n"))
            << run.output;
      }
      EXPECT_TRUE(ReadFile(dir / "OUT") == old_file);
    }
    // The limits start below what a run needs.
    if (started_in_format > 0) {
      EXPECT_GT(reported, 0);
    }
  }
  EXPECT_GT(started, 0) << why_not;
}

// ---------------------------------------------------------------------------
// Standard output that cannot be written: the work is done, the failure told.

struct OutputCase {
  const char* name;
  const char* program;
  Words args;
  bool full_device;  // /dev/full; else a pipe whose reader has gone
  std::string file;  // the file the run writes, with its size afterwards
  std::size_t size = 0;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class OutputFailureTest : public PvxinMishapTest, public testing::WithParamInterface<OutputCase> {};

TEST_P(OutputFailureTest, EndsWithStatusTenAndTheWriteErrorAfterTheWork) {
  const OutputCase& c = GetParam();
  if (c.full_device && !fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
  WriteFile(dir_ / "labels.txt", Labels(3));
  WriteFile(dir_ / "IN.PVX", std::string(2 * kRecordSize, 'r'));
  int pipe_ends[2] = {-1, -1};
  int output = -1;
  if (c.full_device) {
    output = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  } else {
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    ::close(pipe_ends[0]);
    output = pipe_ends[1];
  }
  ASSERT_GE(output, 0);
  const std::string program = c.program == std::string("pvxin") ? PVXIN_PATH : PVXOUT_PATH;
  const RunResult run =
      e2e::Run(program, c.args, {.cwd = dir_.path(), .input = std::nullopt, .output_fd = output});
  ::close(output);
  EXPECT_EQ(run.exit_status, 10);
  EXPECT_TRUE(run.errors.ends_with(
      std::string(c.program) +
      ": write error: " + (c.full_device ? "No space left on device" : "Broken pipe") + "\n"))
      << run.errors;
  if (!c.file.empty()) {
    EXPECT_EQ(fs::file_size(dir_ / c.file), c.size);
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, OutputFailureTest,
    testing::Values(OutputCase{"PvxinRunToAFullDevice",
                               "pvxin",
                               {"labels.txt", "c.pvx"},
                               true,
                               "c.pvx",
                               3 * kRecordSize},
                    OutputCase{"PvxinRunToAClosedPipe",
                               "pvxin",
                               {"labels.txt", "c.pvx"},
                               false,
                               "c.pvx",
                               3 * kRecordSize},
                    OutputCase{"PvxinHelpToAFullDevice", "pvxin", {"--help"}, true, ""},
                    OutputCase{"PvxinVersionToAClosedPipe", "pvxin", {"--version"}, false, ""},
                    OutputCase{"PvxoutRunToAFullDevice",
                               "pvxout",
                               {"IN.PVX", "t.dbf"},
                               true,
                               "t.dbf",
                               kTableHeaderSize + 2 * kTableRecordSize},
                    OutputCase{"PvxoutRunToAClosedPipe",
                               "pvxout",
                               {"IN.PVX", "t.dbf"},
                               false,
                               "t.dbf",
                               kTableHeaderSize + 2 * kTableRecordSize},
                    OutputCase{"PvxoutHelpToAFullDevice", "pvxout", {"--help"}, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Standard descriptors closed: the files the run opens do not take their places.

// Without /dev/null on them, the contact file became descriptor 2 and got
// the error line.
TEST_F(PvxinMishapTest, ClosedStandardDescriptorsGetNoFileOfTheRun) {
  WriteFile(dir_ / "labels.txt", Labels(1) + std::string(40000, 'x') + "\r\n\r\n");
  WriteFile(dir_ / "contacts.pvx", "");
  const RunResult run = e2e::Run(
      "/bin/sh", {"-c", "exec \"$0\" \"$@\" <&- 2>&-", PVXIN_PATH, "labels.txt", "contacts.pvx"},
      {.cwd = dir_.path(), .input = std::nullopt});
  EXPECT_EQ(run.exit_status, 255);
  EXPECT_TRUE(run.output.ends_with("Out of string space in module PVXIN at address 000A:0000\n"))
      << run.output;
  // Neither the error lines nor the record taken back.
  EXPECT_EQ(fs::file_size(dir_ / "contacts.pvx"), 0u);
}

// Without /dev/null on descriptor 0, the question was answered by the
// contact file's first byte.
TEST_F(PvxinMishapTest, PvxoutWithStandardInputClosedHasNoAnswerAndKeepsTheTable) {
  const std::string records = "yy" + std::string(kRecordSize - 2, 'r');
  WriteFile(dir_ / "IN.PVX", records);
  const std::string old_table = e2e::OldTable();
  WriteFile(dir_ / "OUT.DBF", old_table);
  const RunResult run =
      e2e::Run("/bin/sh", {"-c", "exec \"$0\" \"$@\" <&-", PVXOUT_PATH, "IN.PVX", "OUT.DBF"},
               {.cwd = dir_.path(), .input = std::nullopt});
  EXPECT_NE(run.output.find("Delete it and continue? (Y/N)"), std::string::npos) << run.output;
  EXPECT_EQ(run.exit_status, 9);  // no answer could be read
  EXPECT_EQ(ReadFile(dir_ / "OUT.DBF"), old_table);
  EXPECT_EQ(ReadFile(dir_ / "IN.PVX"), records);
}

}  // namespace
}  // namespace pvx::e2e
