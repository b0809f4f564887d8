#include "exporter/pvxout.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "common/background_writeback.h"
#include "common/contact_record.h"
#include "common/memory_file.h"
#include "common/output_debris.h"
#include "common/recording_files.h"
#include "formats/xlsx/xlsx_workbook.h"
#include "tests/support/test_contacts.h"

namespace pvx {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBanner =
    "\nParvenox\nFile Conversion Utility\nConverts .PVX files to .DBF files\n\n";
// The banner of a run that writes the files the console's texts call `tag` ("DBF", "CSV").
std::string BannerOf(const std::string& tag) {
  return "\nParvenox\nFile Conversion Utility\nConverts .PVX files to ." + tag + " files\n\n";
}
constexpr std::string_view kQuestion =
    ".DBF File Already Exists.\n\nDelete it and continue? (Y/N)\n\n";
// A table of one record, stamped with a day long past.
std::string OldTable() {
  const DbfHeader header = StampHeader({1990, 1, 1}, 1);
  return std::string(header.begin(), header.end()) + std::string(kDbfRecordSize, 'o');
}
const std::string kOldTable = OldTable();

std::string Records(std::size_t count) { return std::string(218 * count, ' '); }

// Runs the program's whole run in a folder of its own, on real files.
class PvxoutRunTest : public ::testing::Test {
 protected:
  PvxoutRunTest() {
    std::string pattern = (fs::temp_directory_path() / "pvxout-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
  }
  ~PvxoutRunTest() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }

  // Runs with the two names in the folder; `answer` is the key given to the question.
  int Run(const std::string& pvx, const std::string& dbf, int answer = -1) {
    return RunWith({Path(pvx), Path(dbf)}, [answer] { return answer; });
  }
  int RunWith(const std::vector<std::string>& names, std::function<int()> answer) {
    return RunWith(PvxoutOptions{.names = names}, answer);
  }
  int RunWith(const PvxoutOptions& options, std::function<int()> answer) {
    MemoryOutput screen;
    MemoryOutput errors;
    Console console(screen, /*is_terminal=*/false);
    asked_ = 0;
    const int status = RunPvxout(options, {console,
                                           [&] {
                                             ++asked_;
                                             return answer();
                                           },
                                           today_, 027, *files_in_use_, errors});
    transcript_ = screen.bytes();
    errors_ = errors.bytes();
    return status;
  }
  // The line on standard error that names `name` and says why.
  std::string ErrorLine(const std::string& name, const std::string& reason) const {
    return "pvxout: " + Path(name) + ": " + reason + "\n";
  }

  ino_t Inode(const std::string& name) const {
    struct stat st;
    return stat(Path(name).c_str(), &st) == 0 ? st.st_ino : 0;
  }

  fs::path dir_;
  std::string transcript_;
  std::string errors_;  // what the run wrote to standard error
  int asked_ = 0;
  DbfDate today_{1999, 3, 5};
  RecordingFiles files_;
  FileSystem* files_in_use_ = &files_;
};

TEST_F(PvxoutRunTest, AnyNumberOfNamesButTwoPrintsTheUsageAndTouchesNothing) {
  Put("IN.PVX", Records(1));
  Put("OUT.DBF", kOldTable);
  const std::set<std::string> before = Entries();
  const std::string try_help = "Try 'pvxout --help' for more information.\n";
  // Three names: a glob like *.dbf, which would have made one of them the table.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "pvxout: missing file operands\n" + try_help},
      {{Path("IN.PVX")},
       "pvxout: missing file operand after '" + Path("IN.PVX") + "'\n" + try_help},
      {{Path("IN.PVX"), Path("OUT.DBF"), Path("OTHER.DBF")},
       "pvxout: extra operand '" + Path("OTHER.DBF") + "'\n" + try_help},
      {{Path("IN.PVX"), Path("OUT.DBF"), Path("OUT.DBF"), Path("IN.PVX")},
       "pvxout: extra operand '" + Path("OUT.DBF") + "'\n" + try_help},
  };
  for (const auto& [args, errors] : cases) {
    SCOPED_TRACE(args.size());
    EXPECT_EQ(
        RunWith(PvxoutOptions{.names = args, .replace_without_asking = true}, [] { return 'y'; }),
        1);
    EXPECT_EQ(transcript_, std::string(kBanner) + "PVXOUT [PVX file name] [.DBF File name]\n\n");
    EXPECT_EQ(errors_, errors);
    EXPECT_EQ(asked_, 0);
  }
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(Get("OUT.DBF"), kOldTable);
}

TEST_F(PvxoutRunTest, RefusedInputLeavesAnExistingTableAsItWasAndCreatesNone) {
  const struct {
    const char* name;
    const char* input;  // nullptr: there is no input file
    std::size_t input_length;
    int status;
    const char* text;
    const char* reason;
  } kCases[] = {
      {"missing input", nullptr, 0, 2, "Unable to Open PVX File.\n\n", "No such file or directory"},
      {"empty input", "", 0, 3, "PVX File is Empty.\n\n", "is empty"},
      {"217 bytes", "", 217, 5, "PVX File has incorrect format.\n\n",
       "is 217 bytes long, less than one contact record"},
      {"219 bytes", "", 219, 5, "PVX File has incorrect format.\n\n",
       "is no multiple of 218 bytes"},
  };
  for (bool table_exists : {false, true}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (table_exists ? ", table exists" : ", no table"));
      fs::remove(Path("IN.PVX"));
      fs::remove(Path("OUT.DBF"));
      if (c.input != nullptr) Put("IN.PVX", std::string(c.input_length, 'x'));
      if (table_exists) Put("OUT.DBF", kOldTable);
      const std::set<std::string> before = Entries();

      EXPECT_EQ(Run("IN.PVX", "OUT.DBF", 'y'), c.status);
      EXPECT_EQ(transcript_, std::string(kBanner) + c.text);
      EXPECT_EQ(errors_, ErrorLine("IN.PVX", c.reason));
      EXPECT_EQ(asked_, 0);
      EXPECT_EQ(Entries(), before);
      if (table_exists) {
        EXPECT_EQ(Get("OUT.DBF"), kOldTable);
      }
    }
  }
}

TEST_F(PvxoutRunTest, InputThatIsAFolderCannotBeOpened) {
  fs::create_directory(Path("IN.PVX"));
  EXPECT_EQ(Run("IN.PVX", "OUT.DBF"), 2);
  EXPECT_EQ(transcript_, std::string(kBanner) + "Unable to Open PVX File.\n\n");
  EXPECT_EQ(errors_, ErrorLine("IN.PVX", "Is a directory"));
  EXPECT_FALSE(fs::exists(Path("OUT.DBF")));
}

TEST_F(PvxoutRunTest, TableThatCannotBeCreatedIsExitFourAndLeavesNothingBehind) {
  Put("IN.PVX", Records(2));
  fs::create_directory(Path("FOLDER.DBF"));
  // A FIFO without a writer: opening it to read its first bytes would hold the run.
  ASSERT_EQ(mkfifo(Path("FIFO.DBF").c_str(), 0600), 0);
  const struct {
    const char* table;
    const char* reason;
  } kCases[] = {{"NO_SUCH_FOLDER/OUT.DBF", "No such file or directory"},
                {"FOLDER.DBF", "Is a directory"},
                {"FIFO.DBF", "is no regular file"},
                {"IN.PVX/OUT.DBF", "Not a directory"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.table);
    const std::set<std::string> before = Entries();
    EXPECT_EQ(Run("IN.PVX", c.table, 'y'), 4);
    EXPECT_EQ(transcript_, std::string(kBanner) + "Unable to Open New DBF File.\n\n");
    EXPECT_EQ(errors_, ErrorLine(c.table, c.reason));
    EXPECT_EQ(Entries(), before);
    EXPECT_TRUE(fs::is_empty(Path("FOLDER.DBF")));
  }
}

TEST_F(PvxoutRunTest, AnythingButYesLeavesTheTableAndNoAnswerAtAllSaysSoInItsStatus) {
  Put("IN.PVX", Records(2));
  Put("OUT.DBF", kOldTable);
  const struct {
    int answer;
    int status;
    std::string errors;
  } kCases[] = {
      // A no is an answer, and the table that it kept is named.
      {'n', 0, ErrorLine("OUT.DBF", "kept")},
      {'N', 0, ErrorLine("OUT.DBF", "kept")},
      {'\r', 0, ErrorLine("OUT.DBF", "kept")},
      {0x1B, 0, ErrorLine("OUT.DBF", "kept")},
      {'Z', 0, ErrorLine("OUT.DBF", "kept")},
      // The end of the input: a job without a terminal must not pass for one that was answered.
      {-1, 9, ErrorLine("OUT.DBF", "no answer could be read; the table was kept")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(Run("IN.PVX", "OUT.DBF", c.answer), c.status);
    EXPECT_EQ(transcript_, std::string(kBanner) + std::string(kQuestion));
    EXPECT_EQ(errors_, c.errors);
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(Get("OUT.DBF"), kOldTable);
    EXPECT_EQ(Entries(), (std::set<std::string>{"IN.PVX", "OUT.DBF"}));
  }
}

TEST_F(PvxoutRunTest, YesReplacesTheTableWithTheNewOne) {
  Put("IN.PVX", Records(2));
  for (char answer : {'y', 'Y'}) {
    SCOPED_TRACE(answer);
    Put("OUT.DBF", kOldTable);
    EXPECT_EQ(Run("IN.PVX", "OUT.DBF", answer), 0);
    EXPECT_EQ(transcript_, std::string(kBanner) + std::string(kQuestion) +
                               "Processing Record number 2\nConversion Complete.\n");
    EXPECT_EQ(Get("OUT.DBF").size(), 385u + 2u * 219u);
    EXPECT_EQ(Entries(), (std::set<std::string>{"IN.PVX", "OUT.DBF"}));
  }
}

TEST_F(PvxoutRunTest, NewTableGetsTheModeLessTheUmaskAndNoQuestionIsAsked) {
  Put("IN.PVX", Records(1));
  EXPECT_EQ(Run("IN.PVX", "OUT.DBF", 'n'), 0);
  EXPECT_EQ(asked_, 0);
  EXPECT_EQ(Get("OUT.DBF").size(), 385u + 219u);
  struct stat table;
  ASSERT_EQ(stat(Path("OUT.DBF").c_str(), &table), 0);
  EXPECT_EQ(table.st_mode & 0777, 0640u);  // 0666 less the umask 027 of the fixture
}

TEST_F(PvxoutRunTest, InputThatShrinksBeforeItIsReadIsExitSixAndTheOldTableStays) {
  Put("IN.PVX", Records(3));
  Put("OUT.DBF", kOldTable);
  // The file is cut while the user is asked, after it was measured.
  const int status = RunWith({Path("IN.PVX"), Path("OUT.DBF")}, [this] {
    fs::resize_file(Path("IN.PVX"), 218 + 100);
    return 'y';
  });
  EXPECT_EQ(status, 6);
  EXPECT_EQ(transcript_, std::string(kBanner) + std::string(kQuestion) +
                             "Processing Record number 1Error Detected Reading PVX File.\n\n");
  EXPECT_EQ(errors_, ErrorLine("IN.PVX", "ended before its last record"));
  EXPECT_EQ(Get("OUT.DBF"), kOldTable);
  EXPECT_EQ(Entries(), (std::set<std::string>{"IN.PVX", "OUT.DBF"}));
}

TEST_F(PvxoutRunTest, TwoNamesOfOneFileAreRefusedAndTheFileStays) {
  Put("IN.PVX", Records(2));
  fs::create_hard_link(Path("IN.PVX"), Path("HARD.DBF"));
  fs::create_symlink(Path("IN.PVX"), Path("SOFT.DBF"));
  for (const char* table : {"IN.PVX", "HARD.DBF", "SOFT.DBF", "./IN.PVX"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(Run("IN.PVX", table, 'y'), 8);
    EXPECT_EQ(transcript_, std::string(kBanner) + "PVX File and DBF File must be different.\n\n");
    EXPECT_EQ(errors_, ErrorLine(table, "is the same file as the contact record file"));
    EXPECT_EQ(asked_, 0);
    EXPECT_EQ(Get("IN.PVX"), Records(2));
    EXPECT_EQ(Entries(), (std::set<std::string>{"IN.PVX", "HARD.DBF", "SOFT.DBF"}));
  }
}

TEST_F(PvxoutRunTest, DateThatTheHeaderCannotHoldIsRefusedBeforeTheTableIsTouched) {
  Put("IN.PVX", Records(2));
  for (const DbfDate today : {DbfDate{1899, 12, 31}, DbfDate{2156, 1, 1}, DbfDate{-1, 1, 1}}) {
    for (bool table_exists : {false, true}) {
      SCOPED_TRACE(std::to_string(today.year) + (table_exists ? ", table exists" : ", no table"));
      today_ = today;
      fs::remove(Path("OUT.DBF"));
      if (table_exists) Put("OUT.DBF", kOldTable);
      const std::set<std::string> before = Entries();
      EXPECT_EQ(Run("IN.PVX", "OUT.DBF", 'y'), 4);
      EXPECT_EQ(transcript_,
                std::string(kBanner) +
                    "Today's Date Cannot Be Stored in a DBF File (Years 1900 to 2155).\n\n");
      EXPECT_EQ(errors_, ErrorLine("OUT.DBF", "today's year " + std::to_string(today.year) +
                                                  " cannot be stored in its header (years 1900 "
                                                  "to 2155)"));
      EXPECT_EQ(asked_, 0);
      EXPECT_EQ(Entries(), before);
      if (table_exists) {
        EXPECT_EQ(Get("OUT.DBF"), kOldTable);
      }
    }
  }
  // The first and the last year it holds.
  for (const auto& [year, byte] : {std::pair{1900, 0}, std::pair{2155, 255}}) {
    SCOPED_TRACE(year);
    today_ = {year, 12, 31};
    fs::remove(Path("OUT.DBF"));
    EXPECT_EQ(Run("IN.PVX", "OUT.DBF"), 0);
    EXPECT_EQ(static_cast<unsigned char>(Get("OUT.DBF")[1]), byte);
  }
}

TEST_F(PvxoutRunTest, LanguageDriverIsByte29AndChangesNothingElse) {
  Put("IN.PVX", Records(1));
  ASSERT_EQ(Run("IN.PVX", "PLAIN.DBF"), 0);
  const std::string plain = Get("PLAIN.DBF");
  // Unless told otherwise, a table names code page 437.
  ASSERT_EQ(plain[29], '\x01');
  EXPECT_EQ(
      RunWith(PvxoutOptions{.names = {Path("IN.PVX"), Path("OUT.DBF")}, .language_driver = 0x65},
              [] { return 'y'; }),
      0);
  const std::string table = Get("OUT.DBF");
  ASSERT_EQ(table.size(), 385u + 219u);
  EXPECT_EQ(static_cast<unsigned char>(table[29]), 0x65);
  EXPECT_EQ(table.substr(0, 29) + '\x01' + table.substr(30), plain);
}

using Kind = RecordingFiles::Kind;

struct FailingCall {
  Kind kind;
  int call;
  int error;
};

struct ReplaceCase {
  const char* name;
  std::vector<FailingCall> failing;
  std::vector<Kind> calls;  // the kinds of the calls that create, name and sync it, in order
  int status;
  std::string transcript_tail;
  bool replaced;              // whether the table's name holds the new table afterwards
  bool folder_named = false;  // whether the failure names the table's folder, not the table
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class PvxoutReplaceTest : public PvxoutRunTest, public testing::WithParamInterface<ReplaceCase> {};

TEST_P(PvxoutReplaceTest, TableIsSyncedBeforeTheRenameAndTheFolderAfterAndFailuresKeepTheOldTable) {
  const ReplaceCase& c = GetParam();
  for (const FailingCall& failing : c.failing) {
    files_.FailOnCall(failing.kind, failing.call, failing.error);
  }
  Put("IN.PVX", Records(2));
  Put("OUT.DBF", kOldTable);
  EXPECT_EQ(Run("IN.PVX", "OUT.DBF", 'y'), c.status);

  EXPECT_EQ(files_.KindsAmong(
                {Kind::kOpenUnnamed, Kind::kLink, Kind::kRename, Kind::kSync, Kind::kSyncData}),
            c.calls);
  // Nothing but the table is left, whatever failed.
  EXPECT_EQ(Entries(), (std::set<std::string>{"IN.PVX", "OUT.DBF"}));
  EXPECT_TRUE(transcript_.ends_with(c.transcript_tail)) << transcript_;
  // A failure names the table and the reason of the call that failed last.
  const std::string named = c.folder_named ? FolderOf(Path("OUT.DBF")) : Path("OUT.DBF");
  EXPECT_EQ(errors_, c.status == 0
                         ? ""
                         : "pvxout: " + named + ": " + strerror(c.failing.back().error) + "\n");
  if (!c.replaced) {
    EXPECT_EQ(Get("OUT.DBF"), kOldTable);
    return;
  }
  EXPECT_EQ(Get("OUT.DBF").size(), 385u + 2u * 219u);
  // The file synced before the rename is the table, the one synced after it the folder.
  const std::vector<RecordingFiles::Call>& calls = files_.calls();
  const auto is = [](Kind kind) {
    return [kind](const RecordingFiles::Call& call) { return call.kind == kind; };
  };
  const auto rename = std::find_if(calls.begin(), calls.end(), is(Kind::kRename));
  ASSERT_NE(rename, calls.end());
  EXPECT_EQ(rename->path, Path("OUT.DBF"));
  const auto unnamed = std::find_if(calls.begin(), rename, is(Kind::kOpenUnnamed));
  ASSERT_NE(unnamed, rename);
  EXPECT_EQ(*unnamed, (RecordingFiles::Call{Kind::kOpenUnnamed, dir_.string()}));
  const auto table_sync = std::find_if(unnamed, rename, is(Kind::kSync));
  ASSERT_NE(table_sync, rename);
  EXPECT_EQ(table_sync->inode, Inode("OUT.DBF"));
  const auto folder_sync = std::find_if(rename, calls.end(), is(Kind::kSync));
  ASSERT_NE(folder_sync, calls.end());
  EXPECT_EQ(*folder_sync, (RecordingFiles::Call{Kind::kSync, dir_.string(), Inode(".")}));
}

const std::vector<Kind> kUnnamed = {Kind::kOpenUnnamed, Kind::kSync, Kind::kLink, Kind::kRename,
                                    Kind::kSync};
const std::vector<Kind> kNamed = {Kind::kOpenUnnamed, Kind::kSync, Kind::kRename, Kind::kSync};
const std::string kDone = "Processing Record number 2\nConversion Complete.\n";
const std::string kCloseFailed = "Processing Record number 2Error Detected Closing DBF File.\n\n";

INSTANTIATE_TEST_SUITE_P(
    All, PvxoutReplaceTest,
    testing::Values(ReplaceCase{"UnnamedFileIsNamedOnlyWhenComplete", {}, kUnnamed, 0, kDone, true},
                    ReplaceCase{"NamedTemporaryWhereTheFileSystemHasNoUnnamedFiles",
                                {{Kind::kOpenUnnamed, 1, EOPNOTSUPP}},
                                kNamed,
                                0,
                                kDone,
                                true},
                    ReplaceCase{"NamedTemporaryWhereTheKernelHasNoUnnamedFiles",
                                {{Kind::kOpenUnnamed, 1, EISDIR}},
                                kNamed,
                                0,
                                kDone,
                                true},
                    ReplaceCase{"TakenTemporaryNameIsTriedAgain",
                                {{Kind::kLink, 1, EEXIST}},
                                {Kind::kOpenUnnamed, Kind::kSync, Kind::kLink, Kind::kLink,
                                 Kind::kRename, Kind::kSync},
                                0,
                                kDone,
                                true},
                    ReplaceCase{"RefusedUnnamedFileIsExitFour",
                                {{Kind::kOpenUnnamed, 1, EACCES}},
                                {Kind::kOpenUnnamed},
                                4,
                                "Unable to Open New DBF File.\n\n",
                                false,
                                true},
                    ReplaceCase{"FailedTableSyncKeepsTheOldTable",
                                {{Kind::kSync, 1, EIO}},
                                {Kind::kOpenUnnamed, Kind::kSync},
                                7,
                                kCloseFailed,
                                false},
                    ReplaceCase{"FailedSyncOfANamedTemporaryKeepsTheOldTable",
                                {{Kind::kOpenUnnamed, 1, EOPNOTSUPP}, {Kind::kSync, 1, EIO}},
                                {Kind::kOpenUnnamed, Kind::kSync},
                                7,
                                kCloseFailed,
                                false},
                    ReplaceCase{"FailedLinkKeepsTheOldTable",
                                {{Kind::kLink, 1, ENOSPC}},
                                {Kind::kOpenUnnamed, Kind::kSync, Kind::kLink},
                                7,
                                kCloseFailed,
                                false},
                    ReplaceCase{"FailedRenameKeepsTheOldTable",
                                {{Kind::kRename, 1, EIO}},
                                {Kind::kOpenUnnamed, Kind::kSync, Kind::kLink, Kind::kRename},
                                7,
                                kCloseFailed,
                                false},
                    // The rename has replaced the old table by then; the failure is still reported.
                    ReplaceCase{"FailedFolderSyncAfterTheRenameIsExitSeven",
                                {{Kind::kSync, 2, EIO}},
                                kUnnamed,
                                7,
                                kCloseFailed,
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailingCallCase {
  const char* name;
  std::vector<RecordingFiles::Failure> failures;
  bool table_exists;  // then the answer to the question is y
  int status;
  std::string after_banner;  // everything printed after the banner
  bool replaced;             // whether the table's name holds the new table afterwards
  bool temporary_left = false;
};

void PrintTo(const FailingCallCase& c, std::ostream* os) { *os << c.name; }

class PvxoutFailingCallTest : public PvxoutRunTest,
                              public testing::WithParamInterface<FailingCallCase> {};

TEST_P(PvxoutFailingCallTest, IsReportedAndKeepsTheOldTableOrNone) {
  const FailingCallCase& c = GetParam();
  for (const RecordingFiles::Failure& failure : c.failures) files_.Fail(failure);
  Put("IN.PVX", Records(2));
  if (c.table_exists) Put("OUT.DBF", kOldTable);
  EXPECT_EQ(Run("IN.PVX", "OUT.DBF", 'y'), c.status);
  EXPECT_EQ(transcript_, std::string(kBanner) + c.after_banner);
  EXPECT_EQ(Get("IN.PVX"), Records(2));

  std::set<std::string> names = Entries();
  const auto temporary = std::find_if(names.begin(), names.end(), [](const std::string& name) {
    return name.starts_with(".pvxout-");
  });
  EXPECT_EQ(temporary != names.end(), c.temporary_left);
  if (temporary != names.end()) names.erase(temporary);
  const bool table_left = c.replaced || c.table_exists;
  const std::set<std::string> expected =
      table_left ? std::set<std::string>{"IN.PVX", "OUT.DBF"} : std::set<std::string>{"IN.PVX"};
  EXPECT_EQ(names, expected);
  if (table_left) {
    EXPECT_EQ(Get("OUT.DBF").size(), c.replaced ? 385u + 2u * 219u : kOldTable.size());
  }
}

using Failure = RecordingFiles::Failure;
const std::string kAsked(kQuestion);
const std::string kCannotOpenInput = "Unable to Open PVX File.\n\n";
const std::string kCannotCreate = "Unable to Open New DBF File.\n\n";
const Failure kNoUnnamedFiles = {.kind = Kind::kOpenUnnamed, .error = EOPNOTSUPP};
// The input is opened first; the old table, read to tell that it is one, is
// opened and closed second; the table's folder is opened third. The input is
// closed before the new table, and so the new table's close is the third.
const Failure kTableFolderOpen = {.kind = Kind::kOpen, .call = 3, .error = EACCES};
const Failure kTableClose = {.kind = Kind::kClose, .call = 3};
const Failure kTableOwnerRefused = {.kind = Kind::kChangeOwner, .error = EPERM};

INSTANTIATE_TEST_SUITE_P(
    All, PvxoutFailingCallTest,
    testing::Values(
        FailingCallCase{"InputThatCannotBeOpened",
                        {{.kind = Kind::kOpen, .error = EACCES, .path_end = "IN.PVX"}},
                        true,
                        2,
                        kCannotOpenInput,
                        false},
        FailingCallCase{"InputThatCannotBeMeasured",
                        {{.kind = Kind::kStatFile, .path_end = "IN.PVX"}},
                        true,
                        2,
                        kCannotOpenInput,
                        false},
        FailingCallCase{"InputThatCannotBeLocked",
                        {{.kind = Kind::kLock, .error = ENOLCK}},
                        true,
                        2,
                        kCannotOpenInput,
                        false},
        FailingCallCase{"InputThatCannotBeMeasuredOnceLocked",
                        {{.kind = Kind::kStatFile, .call = 2, .path_end = "IN.PVX"}},
                        true,
                        2,
                        kCannotOpenInput,
                        false},
        FailingCallCase{"TableNameThatCannotBeLookedAtIsTakenForNoTable",
                        {{.kind = Kind::kStatName, .path_end = "OUT.DBF"}},
                        false,
                        0,
                        kDone,
                        true},
        FailingCallCase{"FolderOfTheTableThatCannotBeOpened",
                        {kTableFolderOpen},
                        true,
                        4,
                        kAsked + kCannotCreate,
                        false},
        FailingCallCase{"TemporaryFileThatCannotBeCreated",
                        {kNoUnnamedFiles, {.kind = Kind::kCreateTemporary, .error = EACCES}},
                        true,
                        4,
                        kAsked + kCannotCreate,
                        false},
        FailingCallCase{"UnnamedFileWhoseModeCannotBeSet",
                        {{.kind = Kind::kChangeMode, .error = EPERM}},
                        true,
                        4,
                        kAsked + kCannotCreate,
                        false},
        FailingCallCase{"NamedTemporaryWhoseModeCannotBeSet",
                        {kNoUnnamedFiles, {.kind = Kind::kChangeMode, .error = EPERM}},
                        true,
                        4,
                        kAsked + kCannotCreate,
                        false},
        FailingCallCase{"InputThatCannotBeRead",
                        {{.kind = Kind::kRead, .path_end = "IN.PVX"}},
                        true,
                        6,
                        kAsked + "Processing Record numberError Detected Reading PVX File.\n\n",
                        false},
        FailingCallCase{"TableThatCannotBeWritten",
                        {{.kind = Kind::kWrite, .error = ENOSPC}},
                        true,
                        7,
                        kAsked + "Processing Record number 2Error Detected Writing DBF File.\n\n",
                        false},
        FailingCallCase{"NamedTemporaryThatCannotBeWritten",
                        {kNoUnnamedFiles, {.kind = Kind::kWrite, .error = ENOSPC}},
                        true,
                        7,
                        kAsked + "Processing Record number 2Error Detected Writing DBF File.\n\n",
                        false},
        FailingCallCase{"InputThatCannotBeClosed",
                        {{.kind = Kind::kClose, .path_end = "IN.PVX"}},
                        true,
                        6,
                        kAsked + "Processing Record number 2Error Detected Closing PVX File.\n\n",
                        false},
        FailingCallCase{
            "TableThatCannotBeClosed", {kTableClose}, true, 7, kAsked + kCloseFailed, false},
        FailingCallCase{"NamedTemporaryThatCannotBeClosed",
                        {kNoUnnamedFiles, kTableClose},
                        true,
                        7,
                        kAsked + kCloseFailed,
                        false},
        // The one case that leaves a file behind.
        FailingCallCase{"NamedTemporaryThatCannotBeRemoved",
                        {kNoUnnamedFiles, {.kind = Kind::kRename}, {.kind = Kind::kRemove}},
                        true,
                        7,
                        kAsked + kCloseFailed,
                        false,
                        true},
        // Looking at the name and what stands there.
        FailingCallCase{"TableNameThatCannotBeLookedAtAsALinkIsTakenAsItIs",
                        {{.kind = Kind::kStatLink, .path_end = "OUT.DBF"}},
                        true,
                        0,
                        kAsked + kDone,
                        true},
        FailingCallCase{"TableThatThisUserMayNotWriteIsKept",
                        {{.kind = Kind::kCheckWritable, .error = EACCES}},
                        true,
                        4,
                        kCannotCreate,
                        false},
        FailingCallCase{"TableThatCannotBeOpenedToTellWhatItIsIsKept",
                        {{.kind = Kind::kOpen, .error = EACCES, .path_end = "OUT.DBF"}},
                        true,
                        4,
                        kCannotCreate,
                        false},
        FailingCallCase{"TableThatCannotBeReadToTellWhatItIsIsKept",
                        {{.kind = Kind::kReadAt, .path_end = "OUT.DBF"}},
                        true,
                        4,
                        kCannotCreate,
                        false},
        // The read that tells what the contact file is, before the question.
        FailingCallCase{"ContactFileThatCannotBeReadAtItsStartIsAReadFailure",
                        {{.kind = Kind::kReadAt, .path_end = "IN.PVX"}},
                        true,
                        6,
                        "Error Detected Reading PVX File.\n\n",
                        false},
        // The new table's lock, owner and mode.
        FailingCallCase{"FolderThatCannotBeListedForDebrisIsWrittenTo",
                        {{.kind = Kind::kListFolder}},
                        true,
                        0,
                        kAsked + kDone,
                        true},
        FailingCallCase{"TemporaryTableThatCannotBeLockedIsWrittenAllTheSame",
                        {{.kind = Kind::kLock, .call = 2, .error = ENOLCK}},
                        true,
                        0,
                        kAsked + kDone,
                        true},
        FailingCallCase{"LockOfTheTemporaryTableThatCannotBeKeptPastItsClose",
                        {{.kind = Kind::kDuplicate, .error = EMFILE}},
                        true,
                        0,
                        kAsked + kDone,
                        true},
        FailingCallCase{"OwnerAndGroupThatCannotBeGivenLeaveTheTableTheUsers",
                        {kTableOwnerRefused, {kTableOwnerRefused.kind, 2, EPERM}},
                        true,
                        0,
                        kAsked + kDone,
                        true},
        FailingCallCase{"ModeOfTheOldTableThatCannotBeTakenOverIsExitFour",
                        {{.kind = Kind::kChangeMode, .call = 2, .error = EPERM}},
                        true,
                        4,
                        kAsked + kCannotCreate,
                        false},
        // A free name.
        FailingCallCase{"FreeNameThatCannotBeTakenLeavesNoTable",
                        {{.kind = Kind::kLink, .error = ENOSPC}},
                        false,
                        7,
                        kCloseFailed,
                        false},
        FailingCallCase{"TemporaryNameThatCannotBeDroppedFromTheNewTableStaysBeside",
                        {kNoUnnamedFiles, {.kind = Kind::kRemove}},
                        false,
                        0,
                        kDone,
                        true,
                        true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A table that another program makes while the run converts, where there was none.

// Makes `appear` happen just before the first sync: the new table is complete
// then, and the name is taken before the run can give it to the new table.
class TableAppearsBeforeTheSync : public RecordingFiles {
 public:
  explicit TableAppearsBeforeTheSync(std::function<void()> appear) : appear_(std::move(appear)) {}
  int Sync(const PosixFile& file) override {
    if (appear_) std::exchange(appear_, nullptr)();
    return RecordingFiles::Sync(file);
  }

 private:
  std::function<void()> appear_;
};

struct AppearCase {
  const char* name;
  std::string appearing;  // the bytes of the file that takes the name; empty: none does
  bool replace_without_asking;
  int answer;
  int status;
  std::string transcript_tail;
  std::vector<Kind> calls;
  bool replaced;  // whether the name holds the new table afterwards
};

void PrintTo(const AppearCase& c, std::ostream* os) { *os << c.name; }

class PvxoutAppearTest : public PvxoutRunTest, public testing::WithParamInterface<AppearCase> {};

TEST_P(PvxoutAppearTest, TableMadeDuringTheRunIsAskedAboutAndNeverReplacedUnasked) {
  const AppearCase& c = GetParam();
  TableAppearsBeforeTheSync files([&] {
    if (!c.appearing.empty()) Put("OUT.DBF", c.appearing);
  });
  files_in_use_ = &files;
  Put("IN.PVX", Records(2));
  EXPECT_EQ(RunWith({.names = {Path("IN.PVX"), Path("OUT.DBF")},
                     .replace_without_asking = c.replace_without_asking},
                    [&c] { return c.answer; }),
            c.status);

  EXPECT_TRUE(transcript_.ends_with(c.transcript_tail)) << transcript_;
  EXPECT_EQ(files.KindsAmong({Kind::kOpenUnnamed, Kind::kLink, Kind::kRename, Kind::kSync}),
            c.calls);
  // The first link tries the table's own name, which is free only when nothing appeared.
  const auto link =
      std::find_if(files.calls().begin(), files.calls().end(),
                   [](const RecordingFiles::Call& call) { return call.kind == Kind::kLink; });
  ASSERT_NE(link, files.calls().end());
  EXPECT_EQ(link->path, Path("OUT.DBF"));
  EXPECT_EQ(Entries(), (std::set<std::string>{"IN.PVX", "OUT.DBF"}));
  EXPECT_EQ(Get("OUT.DBF").size() == 385u + 2u * 219u, c.replaced);
  if (!c.replaced) {
    EXPECT_EQ(Get("OUT.DBF"), c.appearing);
  }
}

const std::vector<Kind> kFreeName = {Kind::kOpenUnnamed, Kind::kSync, Kind::kLink, Kind::kSync};
const std::vector<Kind> kAskedLate = {Kind::kOpenUnnamed, Kind::kSync, Kind::kLink};
const std::vector<Kind> kReplacedLate = {Kind::kOpenUnnamed, Kind::kSync, Kind::kLink,
                                         Kind::kSync,        Kind::kLink, Kind::kRename,
                                         Kind::kSync};
const std::string kLateQuestion =
    "Processing Record number 2\n.DBF File Already Exists.\n\nDelete it and continue? "
    "(Y/N)\n\n";

INSTANTIATE_TEST_SUITE_P(
    All, PvxoutAppearTest,
    testing::Values(AppearCase{"NameStillFreeIsTakenWithoutAQuestion", "", false, 'n', 0, kDone,
                               kFreeName, true},
                    AppearCase{"YesReplacesTheTableThatAppeared", kOldTable, false, 'y', 0,
                               kLateQuestion + "\nConversion Complete.\n", kReplacedLate, true},
                    AppearCase{"NoKeepsTheTableThatAppeared", kOldTable, false, 'n', 0,
                               kLateQuestion, kAskedLate, false},
                    AppearCase{"NoAnswerKeepsTheTableThatAppeared", kOldTable, false, -1, 9,
                               kLateQuestion, kAskedLate, false},
                    AppearCase{"YesOptionReplacesTheTableThatAppeared", kOldTable, true, 'n', 0,
                               kDone, kReplacedLate, true},
                    AppearCase{"FileThatIsNoTableIsKeptWhateverTheAnswer", "notes, not a table",
                               true, 'y', 4,
                               "Processing Record number 2\nUnable to Open New DBF File.\n\n",
                               kAskedLate, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PvxoutRunTest, LinkThatCannotBeReadIsRefusedAndStaysALink) {
  Put("IN.PVX", Records(2));
  fs::create_directory(Path("tables"));
  Put("tables/real.dbf", kOldTable);
  fs::create_symlink("tables/real.dbf", Path("OUT.DBF"));
  files_.FailOnCall(Kind::kReadLink, 1, EIO);
  EXPECT_EQ(Run("IN.PVX", "OUT.DBF", 'y'), 4);
  EXPECT_EQ(transcript_, std::string(kBanner) + "Unable to Open New DBF File.\n\n");
  EXPECT_EQ(errors_, ErrorLine("OUT.DBF", strerror(EIO)));
  EXPECT_TRUE(fs::is_symlink(Path("OUT.DBF")));
  EXPECT_EQ(Get("tables/real.dbf"), kOldTable);
}

// ---------------------------------------------------------------------------
// Temporary tables that no run holds any more.

// Kills the process where the complete table has its temporary name and the rename is due.
class KilledBeforeTheRename : public FileSystem {
 public:
  int Rename(const std::string&, const std::string&) override {
    ::raise(SIGKILL);
    return EINTR;
  }
};

// Runs `run` in a child process and returns how it ended, as waitpid(2) gives it.
int InChild(const std::function<int()>& run) {
  const pid_t pid = fork();
  if (pid == 0) _exit(run());
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(PvxoutRunTest, TemporaryTableOfARunKilledBeforeItsRenameIsRemovedByTheNextRun) {
  Put("IN.PVX", Records(2));
  Put("OUT.DBF", kOldTable);
  KilledBeforeTheRename killed;
  const int killed_status = InChild([&] {
    files_in_use_ = &killed;
    return Run("IN.PVX", "OUT.DBF", 'y');
  });
  ASSERT_TRUE(WIFSIGNALED(killed_status) && WTERMSIG(killed_status) == SIGKILL) << killed_status;
  std::set<std::string> left = Entries();
  ASSERT_EQ(left.size(), 3u);
  left.erase("IN.PVX");
  left.erase("OUT.DBF");
  const std::string debris = *left.begin();
  ASSERT_TRUE(debris.starts_with(".pvxout-")) << debris;
  EXPECT_EQ(Get(debris).size(), 385u + 2u * 219u);
  EXPECT_EQ(Get("OUT.DBF"), kOldTable);

  // A temporary table that a live run holds stays.
  Put(".pvxout-Live01", "a live run's table");
  const PosixFile live(open(Path(".pvxout-Live01").c_str(), O_RDWR | O_CLOEXEC));
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(live.fd(), F_OFD_SETLK, &whole), 0);

  EXPECT_EQ(Run("IN.PVX", "OUT.DBF", 'y'), 0);
  EXPECT_EQ(Entries(), (std::set<std::string>{"IN.PVX", "OUT.DBF", ".pvxout-Live01"}));
  EXPECT_EQ(Get("OUT.DBF").size(), 385u + 2u * 219u);
}

TEST_F(PvxoutRunTest, DebrisThatCannotBeLookedAtOrRemovedStaysAndTheRunGoesOn) {
  Put("IN.PVX", Records(2));
  const struct {
    const char* name;
    std::optional<Failure> failure;
    bool removed;
  } kCases[] = {
      {"nothing fails", std::nullopt, true},
      {"the folder cannot be listed", Failure{.kind = Kind::kListFolder}, false},
      {"the debris cannot be opened",
       Failure{.kind = Kind::kOpen, .error = EACCES, .path_end = ".pvxout-Stale1"}, false},
      {"the debris cannot be measured",
       Failure{.kind = Kind::kStatFile, .path_end = ".pvxout-Stale1"}, false},
      {"the debris cannot be locked", Failure{.kind = Kind::kTryLock, .error = EAGAIN}, false},
      {"the name cannot be looked at again",
       Failure{.kind = Kind::kStatLink, .path_end = ".pvxout-Stale1"}, false},
      {"the debris cannot be removed",
       Failure{.kind = Kind::kRemove, .error = EACCES, .path_end = ".pvxout-Stale1"}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove(Path("OUT.DBF"));
    Put(".pvxout-Stale1", "a killed run's table");
    // A name that is no temporary table's stays whatever happens.
    Put(".pvxout-Stale12", "the user's own file");
    RecordingFiles files;
    if (c.failure) files.Fail(*c.failure);
    files_in_use_ = &files;
    EXPECT_EQ(Run("IN.PVX", "OUT.DBF"), 0);
    EXPECT_EQ(Get("OUT.DBF").size(), 385u + 2u * 219u);
    std::set<std::string> expected = {"IN.PVX", "OUT.DBF", ".pvxout-Stale12"};
    if (!c.removed) expected.insert(".pvxout-Stale1");
    EXPECT_EQ(Entries(), expected);
  }
}

// Has another run clean the folder just before each rename: the temporary
// table has its temporary name then, and its run is alive.
class OtherRunCleansBeforeTheRename : public RecordingFiles {
 public:
  int Rename(const std::string& from, const std::string& to) override {
    RemoveDebris(SystemFiles(), FolderOf(to));
    return RecordingFiles::Rename(from, to);
  }
};

TEST_F(PvxoutRunTest, TemporaryTableOfALiveRunIsNoDebris) {
  Put("IN.PVX", Records(2));
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed, then linked" : "named from the start");
    Put("OUT.DBF", kOldTable);
    OtherRunCleansBeforeTheRename files;
    if (!unnamed) files.FailOnCall(Kind::kOpenUnnamed, 1, EOPNOTSUPP);
    files_in_use_ = &files;
    EXPECT_EQ(Run("IN.PVX", "OUT.DBF", 'y'), 0) << transcript_;
    EXPECT_EQ(Get("OUT.DBF").size(), 385u + 2u * 219u);
    EXPECT_EQ(Entries(), (std::set<std::string>{"IN.PVX", "OUT.DBF"}));
  }
}

// Sends `signal` to the run from inside the call of `kind` that gives the new
// table a name, right after the name exists: the moment a signal finds it
// least ready.
class SignalledWhileNaming : public RecordingFiles {
 public:
  SignalledWhileNaming(Kind kind, int signal) : kind_(kind), signal_(signal) {}
  PosixFile CreateTemporary(std::string& path, int& error) override {
    PosixFile file = RecordingFiles::CreateTemporary(path, error);
    if (kind_ == Kind::kCreateTemporary) ::raise(signal_);
    return file;
  }
  int Link(const PosixFile& file, const std::string& path) override {
    const int error = RecordingFiles::Link(file, path);
    if (kind_ == Kind::kLink) ::raise(signal_);
    return error;
  }

 private:
  Kind kind_;
  int signal_;
};

TEST_F(PvxoutRunTest, StopSignalWhileTheNewTableIsNamedLeavesNoTemporaryTable) {
  Put("IN.PVX", Records(2));
  const struct {
    const char* name;
    bool unnamed_files;
    bool table_exists;
    Kind signalled_in;
    bool replaced;  // whether the name holds the new table afterwards
  } kCases[] = {
      {"unnamed table linked to its temporary name", true, true, Kind::kLink, false},
      {"named temporary table created", false, true, Kind::kCreateTemporary, false},
      {"named temporary table linked to the free name", false, false, Kind::kLink, true},
  };
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(strsignal(signal_number)) + ", " + c.name);
      fs::remove(Path("OUT.DBF"));
      if (c.table_exists) Put("OUT.DBF", kOldTable);
      SignalledWhileNaming files(c.signalled_in, signal_number);
      if (!c.unnamed_files) files.FailOnCall(Kind::kOpenUnnamed, 1, EOPNOTSUPP);
      const int status = InChild([&] {
        const struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        files_in_use_ = &files;
        return Run("IN.PVX", "OUT.DBF", 'y');
      });
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
      EXPECT_EQ(Entries(), (std::set<std::string>{"IN.PVX", "OUT.DBF"}));
      if (c.replaced) {
        EXPECT_EQ(Get("OUT.DBF").size(), 385u + 2u * 219u);
      } else {
        EXPECT_EQ(Get("OUT.DBF"), kOldTable);
      }
    }
  }
}

TEST_F(PvxoutRunTest, StopSignalIgnoredAtTheStartStaysIgnoredWhileTheTableHasATemporaryName) {
  Put("IN.PVX", Records(2));
  // Linked to the free name when the table has had its temporary name all along.
  SignalledWhileNaming files(Kind::kLink, SIGHUP);
  files.FailOnCall(Kind::kOpenUnnamed, 1, EOPNOTSUPP);
  const int status = InChild([&] {
    signal(SIGHUP, SIG_IGN);  // as nohup starts it
    files_in_use_ = &files;
    return Run("IN.PVX", "OUT.DBF", 'y');
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Entries(), (std::set<std::string>{"IN.PVX", "OUT.DBF"}));
  EXPECT_EQ(Get("OUT.DBF").size(), 385u + 2u * 219u);
}

TEST_F(PvxoutRunTest, FileSizeLimitOnANamedTemporaryIsAFailedWriteAndLeavesNoFile) {
  Put("IN.PVX", Records(100));
  Put("OUT.DBF", kOldTable);
  // The file system has no unnamed files: the new table has a name from the start.
  files_.FailOnCall(Kind::kOpenUnnamed, 1, EOPNOTSUPP);
  const int status = InChild([&] {
    // SIGXFSZ at its default action, as a shell leaves it, would kill the run.
    signal(SIGXFSZ, SIG_DFL);
    const struct rlimit small = {4096, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 100;
    return Run("IN.PVX", "OUT.DBF", 'y');
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(Entries(), (std::set<std::string>{"IN.PVX", "OUT.DBF"}));
  EXPECT_EQ(Get("OUT.DBF"), kOldTable);
}

// ---------------------------------------------------------------------------
// CSV and vCards.

const std::string kCsvHeader =
    "LAST_NAME,FIRST_NAME,COMPANY,PHONE,STREET,CITY,STATE,ZIP_CODE,ZIP4,MAIL_LIST,NOTES\r\n";
const std::string kBlankRow = ",,,,,,,,,,\r\n";
const std::string kBlankCard =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:Record 1\r\n"
    "UID:urn:uuid:a48a57e4-23d4-5480-a292-2d08ca8ea906\r\nEND:VCARD\r\n";

TEST_F(PvxoutRunTest, EveryFormatIsWrittenAsTheTableIs) {
  Put("IN.PVX", Records(2));
  const struct {
    OutputFormat format;
    std::string output;  // its first bytes
    std::size_t size;    // 0 for a compressed workbook
    std::string banner;  // names the format written
  } kCases[] = {
      {OutputFormat::kCsv, kCsvHeader + kBlankRow, kCsvHeader.size() + 2 * kBlankRow.size(),
       BannerOf("CSV")},
      {OutputFormat::kVcard, kBlankCard, 2 * kBlankCard.size(), BannerOf("VCF")},
      {OutputFormat::kDbf, std::string(1, '\x03'), 385 + 2 * 219, BannerOf("DBF")},
      {OutputFormat::kXlsx, "PK\3\4", 0, BannerOf("XLSX")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(OutputFormatFile(c.format));
    fs::remove(Path("OUT"));
    RecordingFiles files;
    files_in_use_ = &files;
    EXPECT_EQ(
        RunWith({.names = {Path("IN.PVX"), Path("OUT")}, .format = c.format}, [] { return 'y'; }),
        0);
    EXPECT_EQ(transcript_, c.banner + "Processing Record number 2\nConversion Complete.\n");
    const std::string output = Get("OUT");
    EXPECT_TRUE(output.starts_with(c.output)) << output;
    if (c.size != 0) {
      EXPECT_EQ(output.size(), c.size);
    }
    // Each is written as the table is: unnamed, synced, linked to the free name, the folder synced.
    EXPECT_EQ(files.KindsAmong({Kind::kOpenUnnamed, Kind::kLink, Kind::kRename, Kind::kSync}),
              kFreeName);
  }
}

TEST_F(PvxoutRunTest, TextFormatsConvertFromTheCodePageNamedOr437) {
  std::string record = Records(1);
  record[kCity.offset] = '\xFC';
  Put("IN.PVX", record);
  const struct {
    std::optional<int> code_page;  // nullopt: none named
    std::string city;
  } kCases[] = {{std::nullopt, "\u207f"}, {437, "\u207f"}, {1252, "\u00fc"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code_page.value_or(0));
    fs::remove(Path("OUT.CSV"));
    PvxoutOptions options = {.names = {Path("IN.PVX"), Path("OUT.CSV")},
                             .format = OutputFormat::kCsv};
    if (c.code_page) options.code_page = *c.code_page;
    EXPECT_EQ(RunWith(options, [] { return 'y'; }), 0);
    EXPECT_EQ(Get("OUT.CSV"), kCsvHeader + ",,,,," + c.city + ",,,,,\r\n");
  }
}

TEST_F(PvxoutRunTest, FileOfAnotherFormatIsNeverReplacedWhateverTheAnswer) {
  Put("IN.PVX", Records(1));
  Put("OLD.TXT", "the user's notes\n");
  Put("OLD.DBF", kOldTable);
  Put("OLD.CSV", kCsvHeader + "Smith,Ann\r\n");
  Put("OLD.VCF", "BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n");
  const std::set<std::string> before = Entries();
  const struct {
    OutputFormat format;
    const char* file;
    const char* reason;
    std::string tag;  // as the console's texts name the format
  } kCases[] = {
      {OutputFormat::kDbf, "OLD.TXT", "is not a dBASE table", "DBF"},
      {OutputFormat::kDbf, "OLD.CSV", "is not a dBASE table", "DBF"},
      {OutputFormat::kDbf, "OLD.VCF", "is not a dBASE table", "DBF"},
      {OutputFormat::kCsv, "OLD.TXT", "is not a CSV table", "CSV"},
      {OutputFormat::kCsv, "OLD.DBF", "is not a CSV table", "CSV"},
      {OutputFormat::kCsv, "OLD.VCF", "is not a CSV table", "CSV"},
      {OutputFormat::kVcard, "OLD.TXT", "is not a vCard file", "VCF"},
      {OutputFormat::kVcard, "OLD.CSV", "is not a vCard file", "VCF"},
      {OutputFormat::kVcard, "OLD.DBF", "is not a vCard file", "VCF"},
      {OutputFormat::kXlsx, "OLD.DBF", "is not an xlsx workbook", "XLSX"},
      {OutputFormat::kXlsx, "OLD.CSV", "is not an xlsx workbook", "XLSX"},
      {OutputFormat::kLabels, "OLD.TXT", "is not a label text file", "TXT"},
      {OutputFormat::kLabels, "OLD.CSV", "is not a label text file", "TXT"},
      {OutputFormat::kLabels, "OLD.DBF", "is not a label text file", "TXT"},
      {OutputFormat::kLabels, "OLD.VCF", "is not a label text file", "TXT"},
  };
  for (const bool yes : {false, true}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(OutputFormatFile(c.format)) + " over " + c.file +
                   (yes ? " with --yes" : ""));
      const std::string old = Get(c.file);
      EXPECT_EQ(RunWith({.names = {Path("IN.PVX"), Path(c.file)},
                         .replace_without_asking = yes,
                         .format = c.format},
                        [] { return 'y'; }),
                4);
      EXPECT_EQ(transcript_, BannerOf(c.tag) + "Unable to Open New " + c.tag + " File.\n\n");
      EXPECT_EQ(errors_, ErrorLine(c.file, c.reason));
      EXPECT_EQ(asked_, 0);
      EXPECT_EQ(Get(c.file), old);
      EXPECT_EQ(Entries(), before);
    }
  }
  // A file of the format is asked about and replaced as a table is.
  for (const auto& [format, file] :
       {std::pair{OutputFormat::kCsv, "OLD.CSV"}, std::pair{OutputFormat::kVcard, "OLD.VCF"}}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(
        RunWith({.names = {Path("IN.PVX"), Path(file)}, .format = format}, [] { return 'y'; }), 0);
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(Get(file), format == OutputFormat::kCsv ? kCsvHeader + kBlankRow : kBlankCard);
  }
  EXPECT_EQ(Entries(), before);
}

TEST_F(PvxoutRunTest, TextFormatsHaveNoDateSoAnyYearWillDo) {
  Put("IN.PVX", Records(1));
  today_ = {2156, 1, 1};
  EXPECT_EQ(RunWith({.names = {Path("IN.PVX"), Path("OUT.CSV")}, .format = OutputFormat::kCsv},
                    [] { return 'y'; }),
            0);
  EXPECT_EQ(Get("OUT.CSV"), kCsvHeader + kBlankRow);
}

// ---------------------------------------------------------------------------
// Memory that runs out.

// Throws std::bad_alloc from the `call`-th call of `kind`, on whatever thread
// makes it, as the allocation of a run that has run out of memory would.
class MemoryRunsOutIn : public RecordingFiles {
 public:
  MemoryRunsOutIn(Kind kind, int call) : kind_(kind), call_(call) {}
  // Whether it has thrown; read once the run is over.
  bool ran_out() const { return ran_out_; }

  PosixFile OpenUnnamed(const std::string& folder, int& error) override {
    RunOutAt(Kind::kOpenUnnamed);
    return RecordingFiles::OpenUnnamed(folder, error);
  }
  ReadResult Read(PosixFile& file, std::span<std::uint8_t> buffer) override {
    RunOutAt(Kind::kRead);
    return RecordingFiles::Read(file, buffer);
  }
  int Write(PosixFile& file, std::span<const std::uint8_t> bytes) override {
    RunOutAt(Kind::kWrite);
    // Once a chunk has been handed to writeback, its thread is given the time
    // to run out before the run goes on, as it would have on a busy disk.
    if (kind_ == Kind::kStartWriteback && written_ >= BackgroundWriteback::kWritebackChunk) {
      std::unique_lock lock(ran_out_mutex_);
      ran_out_now_.wait_for(lock, std::chrono::seconds(10), [&] { return ran_out_; });
    }
    written_ += static_cast<std::int64_t>(bytes.size());
    return RecordingFiles::Write(file, bytes);
  }
  void StartWriteback(const PosixFile& file, std::int64_t offset, std::int64_t length) override {
    RunOutAt(Kind::kStartWriteback);
    RecordingFiles::StartWriteback(file, offset, length);
  }
  int Rename(const std::string& from, const std::string& to) override {
    RunOutAt(Kind::kRename);
    return RecordingFiles::Rename(from, to);
  }

 private:
  void RunOutAt(Kind kind) {
    if (kind != kind_ || ++seen_ != call_) return;
    {
      std::lock_guard lock(ran_out_mutex_);
      ran_out_ = true;
    }
    ran_out_now_.notify_all();
    throw std::bad_alloc();
  }

  const Kind kind_;
  const int call_;
  std::atomic<int> seen_ = 0;
  std::int64_t written_ = 0;  // the bytes written so far, on the run's thread
  std::mutex ran_out_mutex_;
  std::condition_variable ran_out_now_;
  bool ran_out_ = false;
};

// A workbook of no records, to stand where a new one is to go.
std::string EmptyWorkbook() {
  MemoryInput none("");
  MemoryOutput workbook;
  RunShowingProgress(workbook, [&](ProgressRow& progress) {
    return ConvertXlsx(none, workbook, 0, kDosCodePage, progress, RecordsEnd::kAtCount, {});
  });
  return workbook.bytes();
}

TEST_F(PvxoutRunTest, NewFileThatTheFolderRefusesNamesTheFolder) {
  const struct {
    const char* name;
    std::vector<Failure> failures;
    bool folder_named;
  } kCases[] = {
      {"folder that may not be opened", {{.kind = Kind::kOpen, .call = 2, .error = EACCES}}, true},
      {"unnamed file refused", {{.kind = Kind::kOpenUnnamed, .error = EACCES}}, true},
      {"read-only file system", {{.kind = Kind::kOpenUnnamed, .error = EROFS}}, true},
      {"named temporary refused",
       {{.kind = Kind::kOpenUnnamed, .error = EOPNOTSUPP},
        {.kind = Kind::kCreateTemporary, .error = EACCES}},
       true},
      {"new file whose mode cannot be set", {{.kind = Kind::kChangeMode, .error = EPERM}}, false},
      {"full disk", {{.kind = Kind::kOpenUnnamed, .error = ENOSPC}}, false},
  };
  Put("IN.PVX", Records(1));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingFiles files;
    for (const Failure& failure : c.failures) files.Fail(failure);
    files_in_use_ = &files;
    EXPECT_EQ(Run("IN.PVX", "OUT.DBF"), 4);
    EXPECT_EQ(transcript_, std::string(kBanner) + "Unable to Open New DBF File.\n\n");
    const std::string named = c.folder_named ? FolderOf(Path("OUT.DBF")) : Path("OUT.DBF");
    EXPECT_EQ(errors_, "pvxout: " + named + ": " + strerror(c.failures.back().error) + "\n");
    EXPECT_EQ(Entries(), std::set<std::string>{"IN.PVX"});
  }
}

TEST_F(PvxoutRunTest, WorkbookOnAFullDiskIsStatusSevenWithItsErrorAndKeepsTheOldOne) {
  const std::string old_workbook = EmptyWorkbook();
  Put("IN.PVX", Records(3000));
  Put("OUT", old_workbook);
  RecordingFiles files;
  files.FailOnCall(Kind::kWrite, 1, ENOSPC);
  files_in_use_ = &files;
  EXPECT_EQ(RunWith({.names = {Path("IN.PVX"), Path("OUT")}, .format = OutputFormat::kXlsx},
                    [] { return 'y'; }),
            7);
  EXPECT_TRUE(transcript_.ends_with("Error Detected Writing XLSX File.\n\n")) << transcript_;
  EXPECT_EQ(errors_, ErrorLine("OUT", strerror(ENOSPC)));
  EXPECT_EQ(Entries(), (std::set<std::string>{"IN.PVX", "OUT"}));
  EXPECT_EQ(Get("OUT"), old_workbook);
}

TEST_F(PvxoutRunTest, MemoryThatRunsOutOnAnyThreadIsAFailedWriteThatKeepsTheOldFile) {
  // Records for a file of a few writes, and for one of every format that
  // goes on a while past the first chunk handed to writeback.
  const std::string some_records(3000 * kRecordSize, 'A');
  const std::string many_records(
      BackgroundWriteback::kWritebackChunk / kDbfRecordSize * 11 / 10 * kRecordSize, 'A');
  const struct {
    OutputFormat format;
    std::string old_file;
    std::string tag;  // as the console's texts name it
  } kFormats[] = {{OutputFormat::kDbf, kOldTable, "DBF"},
                  {OutputFormat::kCsv, kCsvHeader + "Smith,Ann\r\n", "CSV"},
                  {OutputFormat::kVcard, "BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n", "VCF"},
                  {OutputFormat::kXlsx, EmptyWorkbook(), "XLSX"}};
  const struct {
    const char* name;
    Kind kind;
    int call;
    bool unnamed_files;
  } kCases[] = {
      {"creating the new file", Kind::kOpenUnnamed, 1, true},
      {"reading the records", Kind::kRead, 1, true},
      {"writing the named temporary file", Kind::kWrite, 2, false},
      {"on the writeback thread", Kind::kStartWriteback, 1, true},
      {"on the writeback thread, named temporary file", Kind::kStartWriteback, 1, false},
      {"renaming the named temporary file", Kind::kRename, 1, false},
  };
  for (const auto& f : kFormats) {
    for (const auto& c : kCases) {
      // A workbook of records alike deflates into one write, far less than a
      // writeback chunk; its failed write is the test above.
      if (f.format == OutputFormat::kXlsx &&
          (c.kind == Kind::kStartWriteback || c.kind == Kind::kWrite)) {
        continue;
      }
      SCOPED_TRACE(std::string(OutputFormatFile(f.format)) + ", " + c.name);
      Put("IN.PVX", c.kind == Kind::kStartWriteback ? many_records : some_records);
      Put("OUT", f.old_file);
      MemoryRunsOutIn files(c.kind, c.call);
      if (!c.unnamed_files) files.FailOnCall(Kind::kOpenUnnamed, 1, EOPNOTSUPP);
      files_in_use_ = &files;
      EXPECT_EQ(
          RunWith({.names = {Path("IN.PVX"), Path("OUT")}, .format = f.format}, [] { return 'y'; }),
          7);
      EXPECT_TRUE(transcript_.ends_with("Error Detected Writing " + f.tag + " File.\n\n"))
          << transcript_;
      EXPECT_EQ(errors_, ErrorLine("OUT", strerror(ENOMEM)));
      EXPECT_EQ(Entries(), (std::set<std::string>{"IN.PVX", "OUT"}));
      EXPECT_EQ(Get("OUT"), f.old_file);
      EXPECT_TRUE(files.ran_out());
    }
  }
}

}  // namespace
}  // namespace pvx
