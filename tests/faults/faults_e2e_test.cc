// The real programs under failing files: a full disk, names they may not use,
// a contact record file that changes while pvxout reads it, and label files
// and state tables at and past their bounds. Each case checks the message,
// the exit status and what is on disk afterwards.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e_support.h"

namespace pvx {
namespace {

namespace fs = std::filesystem;
using e2e::CannotStart;
using e2e::kRecordSize;
using e2e::kTableHeaderSize;
using e2e::kTableRecordSize;
using e2e::Names;
using e2e::ReadFile;
using e2e::RunWords;
using e2e::Snapshot;
using e2e::Words;
using e2e::WriteFile;

const std::string kFormating = "Formating New Records\nRecord Number";
const std::string kQuestion = "Delete it and continue? (Y/N)\n\n";
const std::string kOldTable = e2e::OldTable();

std::string Fit(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// A contact record told apart by its last name.
std::string Contact(const std::string& last) {
  return std::string(2, '\0') + Fit(last, 20) + Fit("Ann", 20) + Fit("Acme", 30) + Fit("", 60) +
         Fit("", 10) + "6175550123" + Fit("1 Main St", 35) + Fit("Boston", 20) + "MA021341234";
}

std::string Contacts(int count, const std::string& prefix) {
  std::string records;
  for (int i = 1; i <= count; ++i) records += Contact(prefix + std::to_string(i));
  return records;
}

std::string Labels(int count) {
  std::string labels;
  for (int i = 1; i <= count; ++i) {
    labels += "Ann Lee" + std::to_string(i) + "\r\n1 Oak Rd\r\nJoliet IL 60431\r\n\r\n";
  }
  return labels;
}

std::string Field(const std::string& records, std::size_t index, std::size_t offset,
                  std::size_t width) {
  return records.substr(index * kRecordSize + offset, width);
}

enum class Program { kPvxin, kPvxout };

std::string PathOf(Program program) {
  return program == Program::kPvxin ? PVXIN_PATH : PVXOUT_PATH;
}

// The words that run `program` as a user whom file permissions bind, through
// the words `through` (env, prlimit): the program itself when the test's own
// user is not root. As root, setpriv to nobody and a copy of the program in
// `bin`, a folder that everyone may enter, because nobody may not enter the
// build folder of a checkout that only its owner may (one in a mktemp -d).
Words Unprivileged(Program program, const Words& through, const fs::path& bin) {
  Words words;
  fs::path path = PathOf(program);
  if (geteuid() == 0) {
    words = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    fs::permissions(bin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file(path, bin / path.filename(), fs::copy_options::skip_existing);
    path = bin / path.filename();
  }
  words.insert(words.end(), through.begin(), through.end());
  words.push_back(path);
  return words;
}

// ---------------------------------------------------------------------------
// Names the programs may not use: every file stays as it was, none is created.

struct NameCase {
  const char* name;
  bool unprivileged;  // run as a user whom permissions bind
  Program program;
  std::function<void(const fs::path&)> setup;
  std::vector<std::string> args;
  std::optional<std::string> input;
  int exit_status;
  std::string output_tail;
  std::optional<std::string> errors = std::nullopt;  // standard error, where the case says
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class UnusableNameTest : public testing::TestWithParam<NameCase> {
 protected:
  void SetUp() override {
    fs::copy_file(PVX_STATE_TABLE, dir_ / "STATEDAT.AAA");
    WriteFile(dir_ / "labels.txt", Labels(3));
    WriteFile(dir_ / "old.pvx", Contacts(2, "Old"));
    WriteFile(dir_ / "OLD.DBF", kOldTable);
    // Another user works in the folder too.
    fs::permissions(dir_.path(), fs::perms::all);
  }
  e2e::TempDir dir_;
  e2e::TempDir bin_;  // for a copy of the program that another user may run
};

TEST_P(UnusableNameTest, IsReportedWithItsStatusAndChangesNoFile) {
  const NameCase& c = GetParam();
  Words words = {PathOf(c.program)};
  if (c.unprivileged) {
    words = Unprivileged(c.program, {}, bin_.path());
    if (const std::optional<std::string> why = CannotStart(words, dir_.path())) {
      GTEST_SKIP() << "cannot run the program as a user whom permissions bind here: " << *why;
    }
  }
  words.insert(words.end(), c.args.begin(), c.args.end());
  c.setup(dir_.path());
  const std::map<std::string, std::string> before = Snapshot(dir_.path());

  const e2e::RunResult run = RunWords(words, {.cwd = dir_.path(), .input = c.input});
  EXPECT_EQ(run.exit_status, c.exit_status);
  EXPECT_TRUE(run.output.ends_with(c.output_tail)) << run.output;
  if (c.errors) {
    EXPECT_EQ(run.errors, *c.errors);
  }
  EXPECT_EQ(Snapshot(dir_.path()), before);
}

void Chmod(const fs::path& path, fs::perms perms) { fs::permissions(path, perms); }

// A folder that everyone may list and enter but no one (but root) may write to.
constexpr fs::perms kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec;

const std::string kFatal = " in module PVXIN at address ";
// The end of pvxout's banner: a text right after it comes before any question.
const std::string kAfterBanner = "Converts .PVX files to .DBF files\n\n";
const std::string kNoTable = "Unable to Open New DBF File.\n\n";

// A table made by pvxout itself from `records` contact records, under `name` in `dir`.
void MakeTable(const fs::path& dir, int records, const std::string& name) {
  WriteFile(dir / "made.pvx", Contacts(records, "Made"));
  const e2e::RunResult made =
      e2e::Run(PVXOUT_PATH, {"made.pvx", name}, {.cwd = dir, .input = std::nullopt});
  ASSERT_EQ(made.exit_status, 0) << made.output;
  fs::remove(dir / "made.pvx");
}

INSTANTIATE_TEST_SUITE_P(
    All, UnusableNameTest,
    testing::Values(
        NameCase{"StateTableIsAFolder",
                 false,
                 Program::kPvxin,
                 [](const fs::path& dir) {
                   fs::remove(dir / "STATEDAT.AAA");
                   fs::create_directory(dir / "STATEDAT.AAA");
                 },
                 {"labels.txt", "new.pvx"},
                 std::nullopt,
                 255,
                 "\nPath/File access error" + kFatal + "0002:0015\n"},
        NameCase{"PvxoutInputInAMissingFolder",
                 false,
                 Program::kPvxout,
                 [](const fs::path&) {},
                 {"nowhere/old.pvx", "NEW.DBF"},
                 std::nullopt,
                 2,
                 "Unable to Open PVX File.\n\n"},
        NameCase{"UnreadableStateTable",
                 true,
                 Program::kPvxin,
                 [](const fs::path& dir) { Chmod(dir / "STATEDAT.AAA", fs::perms::none); },
                 {"labels.txt", "new.pvx"},
                 std::nullopt,
                 255,
                 "\nPath/File access error" + kFatal + "0001:000D\n"},
        NameCase{"UnreadableLabelFile",
                 true,
                 Program::kPvxin,
                 [](const fs::path& dir) { Chmod(dir / "labels.txt", fs::perms::owner_write); },
                 {"labels.txt", "new.pvx"},
                 std::nullopt,
                 255,
                 kFormating + "\nPath/File access error" + kFatal + "0004:000D\n"},
        NameCase{"ReadOnlyContactFile",
                 true,
                 Program::kPvxin,
                 [](const fs::path& dir) { Chmod(dir / "old.pvx", fs::perms::owner_read); },
                 {"labels.txt", "old.pvx"},
                 std::nullopt,
                 255,
                 kFormating + "\nPath/File access error" + kFatal + "0006:000D\n"},
        NameCase{"ContactFileInAReadOnlyFolder",
                 true,
                 Program::kPvxin,
                 [](const fs::path& dir) {
                   fs::create_directory(dir / "locked");
                   Chmod(dir / "locked", kReadOnlyFolder);
                 },
                 {"labels.txt", "locked/new.pvx"},
                 std::nullopt,
                 255,
                 kFormating + "\nPath/File access error" + kFatal + "0006:000D\n"},
        NameCase{"UnreadablePvxoutInput",
                 true,
                 Program::kPvxout,
                 [](const fs::path& dir) { Chmod(dir / "old.pvx", fs::perms::owner_write); },
                 {"old.pvx", "NEW.DBF"},
                 std::nullopt,
                 2,
                 "Unable to Open PVX File.\n\n"},
        NameCase{"TableInAReadOnlyFolder",
                 true,
                 Program::kPvxout,
                 [](const fs::path& dir) {
                   fs::create_directory(dir / "locked");
                   fs::copy_file(dir / "OLD.DBF", dir / "locked" / "OLD.DBF");
                   // The table itself may be written: only the folder is in the way.
                   Chmod(dir / "locked" / "OLD.DBF", fs::perms::all);
                   Chmod(dir / "locked", kReadOnlyFolder);
                 },
                 {"old.pvx", "locked/OLD.DBF"},
                 "y",
                 4,
                 kQuestion + "Unable to Open New DBF File.\n\n"},
        // A shell's glob: pvxout *.dbf with two tables, or a third name by mistake.
        NameCase{"PvxoutGivenThreeNames",
                 false,
                 Program::kPvxout,
                 [](const fs::path& dir) { MakeTable(dir, 1, "NEW.DBF"); },
                 {"old.pvx", "OLD.DBF", "NEW.DBF"},
                 "y",
                 1,
                 kAfterBanner + "PVXOUT [PVX file name] [.DBF File name]\n\n",
                 "pvxout: extra operand 'NEW.DBF'\nTry 'pvxout --help' for more information.\n"},
        // A table of 51 records is 385 + 51 x 219 = 53 x 218 bytes long.
        NameCase{"PvxoutGivenTheNamesTheWrongWayRound",
                 false,
                 Program::kPvxout,
                 [](const fs::path& dir) {
                   MakeTable(dir, 51, "contacts.dbf");
                   ASSERT_EQ(fs::file_size(dir / "contacts.dbf"), 53 * kRecordSize);
                 },
                 {"contacts.dbf", "old.pvx"},
                 "y",
                 5,
                 kAfterBanner + "PVX File has incorrect format.\n\n",
                 "pvxout: contacts.dbf: is a dBASE table, not a contact record file\n"},
        NameCase{"PvxoutTableThatIsATextFile",
                 false,
                 Program::kPvxout,
                 [](const fs::path& dir) { WriteFile(dir / "NOTES.DBF", Labels(5)); },
                 {"old.pvx", "NOTES.DBF"},
                 "y",
                 4,
                 kAfterBanner + kNoTable,
                 "pvxout: NOTES.DBF: is not a dBASE table\n"},
        NameCase{"PvxoutTableThatIsATextFileWithYes",
                 false,
                 Program::kPvxout,
                 [](const fs::path& dir) { WriteFile(dir / "NOTES.DBF", Labels(5)); },
                 {"--yes", "old.pvx", "NOTES.DBF"},
                 std::nullopt,
                 4,
                 kAfterBanner + kNoTable,
                 "pvxout: NOTES.DBF: is not a dBASE table\n"},
        // A table cut short is no longer what its header says: something else may have written it.
        NameCase{
            "PvxoutTableCutShort",
            false,
            Program::kPvxout,
            [](const fs::path& dir) { fs::resize_file(dir / "OLD.DBF", kOldTable.size() - 1); },
            {"-y", "old.pvx", "OLD.DBF"},
            std::nullopt,
            4,
            kAfterBanner + kNoTable,
            "pvxout: OLD.DBF: is not a dBASE table\n"},
        // Read-only, as it would be for the DOS program; root too keeps it.
        NameCase{"PvxoutReadOnlyTable",
                 false,
                 Program::kPvxout,
                 [](const fs::path& dir) {
                   Chmod(dir / "OLD.DBF",
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                 },
                 {"old.pvx", "OLD.DBF"},
                 "y",
                 4,
                 kAfterBanner + kNoTable,
                 "pvxout: OLD.DBF: is write-protected\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A full disk: a small tmpfs of its own, which only root can mount.

class FullDiskTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(disk_);
    if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a 64 KiB tmpfs here (root can): " << std::strerror(errno);
    }
    mounted_ = true;
    fs::copy_file(PVX_STATE_TABLE, dir_ / "STATEDAT.AAA");
  }
  void TearDown() override {
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
  }

  e2e::TempDir dir_;
  const fs::path disk_ = dir_ / "disk";
  bool mounted_ = false;
};

TEST_F(FullDiskTest, PvxinReportsDiskFullAndTheRecordsBeforeStay) {
  const std::string old_records = Contacts(2, "Old");
  WriteFile(disk_ / "contacts.pvx", old_records);
  // Far more records than the disk holds.
  WriteFile(dir_ / "labels.txt", Labels(1000));
  const e2e::RunResult run = e2e::Run(PVXIN_PATH, {"labels.txt", "disk/contacts.pvx"},
                                      {.cwd = dir_.path(), .input = std::nullopt});
  EXPECT_EQ(run.exit_status, 255);
  EXPECT_TRUE(run.output.ends_with("\nDisk full" + kFatal + "000B:001C\n")) << run.output;
  const std::string records = ReadFile(disk_ / "contacts.pvx");
  ASSERT_GE(records.size(), old_records.size());
  EXPECT_EQ(records.substr(0, old_records.size()), old_records);
  // No part of a record is left behind, and the number shown is the last record in the file.
  EXPECT_EQ(records.size() % 218, 0u);
  EXPECT_NE(run.output.find("Record Number " + std::to_string(records.size() / 218) + " \n"),
            std::string::npos)
      << run.output;
}

TEST_F(FullDiskTest, PvxoutIsExitSevenAndLeavesTheOldTableOrNothing) {
  WriteFile(dir_ / "contacts.pvx", Contacts(1000, "New"));
  for (const bool table_exists : {true, false}) {
    SCOPED_TRACE(table_exists ? "a table to replace" : "no table yet");
    if (table_exists) WriteFile(disk_ / "OUT.DBF", kOldTable);
    const e2e::RunResult run =
        e2e::Run(PVXOUT_PATH, {"contacts.pvx", "disk/OUT.DBF"}, {.cwd = dir_.path(), .input = "y"});
    EXPECT_EQ(run.exit_status, 7);
    EXPECT_TRUE(run.output.ends_with("Error Detected Writing DBF File.\n\n")) << run.output;
    if (table_exists) {
      EXPECT_EQ(Names(disk_), std::set<std::string>{"OUT.DBF"});
      EXPECT_EQ(ReadFile(disk_ / "OUT.DBF"), kOldTable);
      fs::remove(disk_ / "OUT.DBF");
    } else {
      EXPECT_TRUE(Names(disk_).empty());
    }
  }
}

// ---------------------------------------------------------------------------
// pvxout with its input or its table changed while it waits for the answer.

// A run of pvxout whose standard input is a pipe the test writes when it chooses.
class LiveRun {
 public:
  LiveRun(const std::vector<std::string>& args, const fs::path& cwd) {
    // A program that ended before its answer must fail the test, not kill it.
    signal(SIGPIPE, SIG_IGN);
    int in_pipe[2];
    int out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(126);
      dup2(in_pipe[0], STDIN_FILENO);
      dup2(out_pipe[1], STDOUT_FILENO);
      for (const int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
      std::vector<char*> argv = {const_cast<char*>(PVXOUT_PATH)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    input_ = in_pipe[1];
    output_ = out_pipe[0];
  }

  ~LiveRun() {
    if (input_ >= 0) close(input_);
    close(output_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Reads the output until it holds `text`; false when the program ends or ten seconds pass first.
  bool WaitForOutput(std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (transcript_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready = {output_, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
      if (!ReadSome()) return false;
    }
    return true;
  }

  // Gives `answer` on standard input, closes it and waits for the end of the run.
  e2e::RunResult Answer(std::string_view answer) {
    if (write(input_, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) {
      ADD_FAILURE() << "the answer could not be written";
    }
    close(input_);
    input_ = -1;
    while (ReadSome()) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, transcript_, ""};
  }

 private:
  bool ReadSome() {
    char buffer[4096];
    const ssize_t n = read(output_, buffer, sizeof buffer);
    if (n <= 0) return false;
    transcript_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string transcript_;
};

constexpr int kMeasuredRecords = 500;

struct ChangeCase {
  const char* name;
  // Changes the folder between the question and the answer.
  std::function<void(const fs::path&)> change;
  int exit_status;
  std::string output_tail;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangeWhileAskedTest : public testing::TestWithParam<ChangeCase> {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "IN.PVX", Contacts(kMeasuredRecords, "Measured"));
    WriteFile(dir_ / "OUT.DBF", kOldTable);
  }
  e2e::TempDir dir_;
};

TEST_P(ChangeWhileAskedTest, FailureKeepsTheOldTableAndLeavesNoTemporaryFile) {
  const ChangeCase& c = GetParam();
  LiveRun run({"IN.PVX", "OUT.DBF"}, dir_.path());
  ASSERT_TRUE(run.WaitForOutput(kQuestion));
  c.change(dir_.path());
  const std::map<std::string, std::string> changed = Snapshot(dir_.path());
  const e2e::RunResult result = run.Answer("y");
  EXPECT_EQ(result.exit_status, c.exit_status);
  EXPECT_TRUE(result.output.ends_with(c.output_tail)) << result.output;
  EXPECT_EQ(Snapshot(dir_.path()), changed);
}

INSTANTIATE_TEST_SUITE_P(
    All, ChangeWhileAskedTest,
    testing::Values(
        ChangeCase{"InputShrinksByWholeRecords",
                   [](const fs::path& dir) {
                     fs::resize_file(dir / "IN.PVX", kMeasuredRecords / 2 * kRecordSize);
                   },
                   6, "Error Detected Reading PVX File.\n\n"},
        ChangeCase{"InputShrinksIntoARecord",
                   [](const fs::path& dir) {
                     fs::resize_file(dir / "IN.PVX", kMeasuredRecords * kRecordSize - 100);
                   },
                   6, "Error Detected Reading PVX File.\n\n"},
        ChangeCase{"InputIsEmptied",
                   [](const fs::path& dir) { fs::resize_file(dir / "IN.PVX", 0); }, 6,
                   "Processing Record numberError Detected Reading PVX File.\n\n"},
        // The new table is complete, but its name is taken by a folder: the rename fails.
        ChangeCase{"TableNameIsTakenByAFolder",
                   [](const fs::path& dir) {
                     fs::remove(dir / "OUT.DBF");
                     fs::create_directory(dir / "OUT.DBF");
                     WriteFile(dir / "OUT.DBF" / "keep.txt", "kept");
                   },
                   7, "Error Detected Closing DBF File.\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChangeWhileAsked, GrownInputGivesExactlyTheRecordsCountedBefore) {
  e2e::TempDir dir;
  const std::string measured = Contacts(kMeasuredRecords, "Measured");
  WriteFile(dir / "IN.PVX", measured);
  WriteFile(dir / "OUT.DBF", kOldTable);
  LiveRun run({"IN.PVX", "OUT.DBF"}, dir.path());
  ASSERT_TRUE(run.WaitForOutput(kQuestion));
  WriteFile(dir / "IN.PVX", measured + Contacts(100, "Grown"));
  const e2e::RunResult result = run.Answer("y");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(result.output.ends_with("Processing Record number 500\nConversion Complete.\n"))
      << result.output;
  const std::string table = ReadFile(dir / "OUT.DBF");
  ASSERT_EQ(table.size(), kTableHeaderSize + kTableRecordSize * kMeasuredRecords);
  EXPECT_EQ(table.substr(4, 4), std::string("\xF4\x01\x00\x00", 4));  // 500
  EXPECT_EQ(table.substr(table.size() - kTableRecordSize + 1, 20), Fit("Measured500", 20));
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"IN.PVX", "OUT.DBF"}));
}

// ---------------------------------------------------------------------------
// pvxin on label files and state tables at and past their bounds.

class PvxinBoundsTest : public testing::Test {
 protected:
  void SetUp() override { fs::copy_file(PVX_STATE_TABLE, dir_ / "STATEDAT.AAA"); }

  // Runs pvxin on `labels` into a contact record file that holds `records` already.
  e2e::RunResult Import(const std::string& labels, const std::string& records = {}) {
    WriteFile(dir_ / "labels.txt", labels);
    WriteFile(dir_ / "contacts.pvx", records);
    return e2e::Run(PVXIN_PATH, {"labels.txt", "contacts.pvx"},
                    {.cwd = dir_.path(), .input = std::nullopt});
  }
  std::string Records() { return ReadFile(dir_ / "contacts.pvx"); }

  e2e::TempDir dir_;
};

// One byte more is fatal, and the run's records are taken back.
TEST_F(PvxinBoundsTest, LongestLineIsReadAndOneMoreByteIsFatalWithTheRecordsBeforeAsTheyWere) {
  const std::string old_records = Contacts(2, "Old");
  const std::string first = "Ann Lee\r\n1 Oak Rd\r\nJoliet IL 60431\r\n\r\n";
  const struct {
    std::size_t length;
    int exit_status;
    std::string output_tail;
    std::size_t new_records;
  } kCases[] = {
      // The name line is cut to its field: the record carries error 3.
      {32767, 0, kFormating + " 4 \n", 2},
      {32768, 255, kFormating + " 2 \nOut of string space" + kFatal + "000A:0000\n", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    const e2e::RunResult run =
        Import(first + std::string(c.length, 'x') + "\r\n2 Elm St\r\nPeoria IL 61602\r\n\r\n",
               old_records);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_TRUE(run.output.ends_with(c.output_tail)) << run.output;
    const std::string records = Records();
    ASSERT_EQ(records.size(), old_records.size() + c.new_records * kRecordSize);
    EXPECT_EQ(records.substr(0, old_records.size()), old_records);
    if (c.new_records == 2) {
      EXPECT_EQ(Field(records, 3, 132, 10), "*3        ");
    }
  }
}

// The incomplete tail is cut also when no record is written, so that pvxout takes the file.
// NULs are dropped: the file holds no label, and the contact file, its
// incomplete tail too, is left as it was.
TEST_F(PvxinBoundsTest, FileOfNulBytesOnlyHoldsNoLabelAndLeavesTheContactFileAsItWas) {
  const std::string old_records = Contacts(2, "Old");
  const e2e::RunResult run = Import(std::string(100000, '\0'), old_records + "tail");
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_TRUE(run.output.ends_with("Unable to Open InFile$,\n\n")) << run.output;
  EXPECT_EQ(Records(), old_records + "tail");
}

TEST_F(PvxinBoundsTest, GiantBlockKeepsItsFirstTenLinesWithOrWithoutABlankLineAfterIt) {
  // Lines 11 and later are dropped: the tenth line is the city line.
  const auto block = [](int lines) {
    std::string text;
    for (int i = 1; i < 10; ++i) text += "Line " + std::to_string(i) + "\r\n";
    text += "Joliet IL 60431\r\n";
    for (int i = 11; i <= lines; ++i) text += "Albany New York 12207\r\n";
    return text;
  };
  const struct {
    const char* name;
    int lines;
    bool blank_after;
  } kCases[] = {{"TwelveLines", 12, true},
                {"HundredThousandLines", 100000, true},
                // The end of the file completes the block as a blank line does.
                {"HundredThousandLinesWithoutABlank", 100000, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const e2e::RunResult run = Import(block(c.lines) + (c.blank_after ? "\r\n" : ""));
    EXPECT_EQ(run.exit_status, 0);
    const std::string records = Records();
    EXPECT_TRUE(run.output.ends_with(kFormating + " 1 \n")) << run.output;
    ASSERT_EQ(records.size(), kRecordSize);
    EXPECT_EQ(Field(records, 0, 132, 10), "*1        ");
    EXPECT_EQ(Field(records, 0, 187, 31), Fit("Joliet", 20) + "IL60431    ");
  }
}

TEST_F(PvxinBoundsTest, StateTableEntriesPastTheFiftyFifthAreNotUsed) {
  std::string table;
  for (int i = 1; i <= 54; ++i) table += Fit("QQFiller" + std::to_string(i), 32);
  table += Fit("YYYonder", 32) + Fit("ZZZenith", 32);
  WriteFile(dir_ / "STATEDAT.AAA", table);
  const e2e::RunResult run = Import(
      "Ann Lee\r\n1 Oak Rd\r\nTown Yonder 12345\r\n\r\n"
      "Bo Kim\r\n2 Elm St\r\nTown Zenith 12345\r\n\r\n");
  EXPECT_EQ(run.exit_status, 0);
  const std::string records = Records();
  ASSERT_EQ(records.size(), 2 * kRecordSize);
  EXPECT_EQ(Field(records, 0, 207, 2), "YY");
  EXPECT_NE(Field(records, 1, 207, 2), "ZZ");
  EXPECT_EQ(ReadFile(dir_ / "STATEDAT.AAA"), table);
}

// A large label file is converted on several threads, and its writeback is
// started from a thread of its own; where none may be started (a user's
// process limit is reached), the run goes on without them.
TEST(PvxinThreadsTest, ThreadsThatCannotStartLeaveTheRecordsAsTheyAre) {
  e2e::TempDir dir;
  e2e::TempDir bin;
  fs::permissions(dir.path(), fs::perms::all);
  // One process for the user and no more: no thread can be started; two: one
  // worker, but not the reader. (LeakSanitizer, in a sanitizer build, needs a
  // thread of its own at the end, which the limit does not leave it.)
  const char* const sanitizer_options = std::getenv("ASAN_OPTIONS");
  const std::string no_leak_check = std::string("ASAN_OPTIONS=") +
                                    (sanitizer_options ? sanitizer_options : "") +
                                    ":detect_leaks=0";
  const struct {
    std::string limit;
    Words through;
  } limits[] = {{"none", {}},
                {"nproc=1", {"/usr/bin/env", no_leak_check, "/usr/bin/prlimit", "--nproc=1"}},
                {"nproc=2", {"/usr/bin/env", no_leak_check, "/usr/bin/prlimit", "--nproc=2"}}};
  std::vector<Words> commands;
  for (const auto& limit : limits) {
    commands.push_back(Unprivileged(Program::kPvxin, limit.through, bin.path()));
    if (const std::optional<std::string> why = CannotStart(commands.back(), dir.path())) {
      GTEST_SKIP() << "cannot run pvxin as a user with a process limit here: " << *why;
    }
  }
  fs::copy_file(PVX_STATE_TABLE, dir.path() / "STATEDAT.AAA");
  // Over 1 MB, many pieces, and more than 8 MiB of records: the writeback
  // thread is wanted too.
  WriteFile(dir.path() / "labels.txt", Labels(40000));
  const auto run = [&](std::size_t limit) {
    Words words = commands[limit];
    words.insert(words.end(), {"labels.txt", limits[limit].limit + ".pvx"});
    return RunWords(words, {.cwd = dir.path(), .input = std::nullopt});
  };
  const e2e::RunResult threaded = run(0);
  ASSERT_EQ(threaded.exit_status, 0) << threaded.output;
  const std::string records = ReadFile(dir.path() / "none.pvx");
  ASSERT_EQ(records.size(), 40000 * kRecordSize);
  for (std::size_t limit = 1; limit < commands.size(); ++limit) {
    SCOPED_TRACE(limits[limit].limit);
    const e2e::RunResult limited = run(limit);
    EXPECT_EQ(limited.exit_status, 0) << limited.output;
    EXPECT_EQ(limited.output, threaded.output);
    EXPECT_TRUE(ReadFile(dir.path() / (limits[limit].limit + ".pvx")) == records);
  }
}

}  // namespace
}  // namespace pvx
