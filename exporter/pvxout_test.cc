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
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "common/memory_file.h"
#include "common/recording_files.h"
#include "exporter/debris.h"

namespace pvx {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBanner =
    "\r\nParvenox\r\nFile Conversion Utility\r\nConverts .PVX files to .DBF files\r\n\n";
constexpr std::string_view kQuestion =
    ".DBF File Already Exists.\r\n\nDelete it and continue? (Y/N)\r\n\n";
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
  int RunWith(const std::vector<std::string>& args, std::function<int()> answer) {
    MemoryOutput screen;
    MemoryOutput errors;
    Console console(screen, /*is_terminal=*/false);
    asked_ = 0;
    const int status = RunPvxout(args, {console,
                                        [&] {
                                          ++asked_;
                                          return answer();
                                        },
                                        today_, 027, *files_in_use_, &errors});
    transcript_ = screen.bytes();
    errors_ = errors.bytes();
    return status;
  }

  ino_t Inode(const std::string& name) const {
    struct stat st;
    return stat(Path(name).c_str(), &st) == 0 ? st.st_ino : 0;
  }

  fs::path dir_;
  std::string transcript_;
  std::string errors_;  // what the run wrote to its error output
  int asked_ = 0;
  DbfDate today_{1999, 3, 5};
  RecordingFiles files_;
  FileSystem* files_in_use_ = &files_;
};

TEST_F(PvxoutRunTest, AnyNumberOfNamesButTwoPrintsTheUsageAndTouchesNothing) {
  Put("IN.PVX", Records(1));
  Put("OUT.DBF", kOldTable);
  const std::set<std::string> before = Entries();
  // Three names: a glob like *.dbf, which would have made one of them the table.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{Path("IN.PVX")},
        std::vector<std::string>{Path("IN.PVX"), Path("OUT.DBF"), Path("OTHER.DBF")},
        std::vector<std::string>{"--yes", Path("IN.PVX"), Path("OUT.DBF"), Path("OUT.DBF")}}) {
    SCOPED_TRACE(args.size());
    EXPECT_EQ(RunWith(args, [] { return 'y'; }), 1);
    EXPECT_EQ(transcript_, std::string(kBanner) + "PVXOUT [PVX file name] [.DBF File name]\r\n\n");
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
  } kCases[] = {
      {"missing input", nullptr, 0, 2, "Unable to Open PVX File.\r\n\n"},
      {"empty input", "", 0, 3, "PVX File is Empty.\r\n\n"},
      {"217 bytes", "", 217, 5, "PVX File has incorrect format.\r\n\n"},
      {"219 bytes", "", 219, 5, "PVX File has incorrect format.\r\n\n"},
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
  EXPECT_EQ(transcript_, std::string(kBanner) + "Unable to Open PVX File.\r\n\n");
  EXPECT_FALSE(fs::exists(Path("OUT.DBF")));
}

TEST_F(PvxoutRunTest, TableThatCannotBeCreatedIsExitFourAndLeavesNothingBehind) {
  Put("IN.PVX", Records(2));
  fs::create_directory(Path("FOLDER.DBF"));
  const struct {
    const char* table;
  } kCases[] = {{"NO_SUCH_FOLDER/OUT.DBF"}, {"FOLDER.DBF"}, {"IN.PVX/OUT.DBF"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.table);
    const std::set<std::string> before = Entries();
    EXPECT_EQ(Run("IN.PVX", c.table, 'y'), 4);
    EXPECT_EQ(transcript_, std::string(kBanner) + "Unable to Open New DBF File.\r\n\n");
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
      {'n', 0, ""},
      {'N', 0, ""},
      {'\r', 0, ""},
      {0x1B, 0, ""},
      {'Z', 0, ""},
      // The end of the input: a job without a terminal must not pass for one that was answered.
      {-1, 9, "pvxout: " + Path("OUT.DBF") + ": no answer could be read; the table was kept\n"},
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
                               "Processing Record number 2\r\nConversion Complete.\r\n");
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
                             "Processing Record number 1Error Detected Reading PVX File.\r\n\n");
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
    EXPECT_EQ(transcript_, std::string(kBanner) + "PVX File and DBF File must be different.\r\n\n");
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
                    "Today's Date Cannot Be Stored in a DBF File (Years 1900 to 2155).\r\n\n");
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

TEST_F(PvxoutRunTest, CodePageOptionNamesTheCodePageInByte29WhereverItStands) {
  Put("IN.PVX", Records(1));
  ASSERT_EQ(Run("IN.PVX", "PLAIN.DBF"), 0);
  const std::string plain = Get("PLAIN.DBF");
  ASSERT_EQ(plain[29], '\0');
  const struct {
    std::vector<std::string> args;
    int language_driver;
  } kCases[] = {
      {{"--codepage=437", Path("IN.PVX"), Path("OUT.DBF")}, 0x01},
      {{Path("IN.PVX"), "--codepage=850", Path("OUT.DBF")}, 0x02},
      {{Path("IN.PVX"), Path("OUT.DBF"), "--codepage=1252"}, 0x03},
      {{"--codepage=850", Path("IN.PVX"), Path("OUT.DBF"), "--codepage=866"}, 0x65},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0]);
    fs::remove(Path("OUT.DBF"));
    EXPECT_EQ(RunWith(c.args, [] { return 'y'; }), 0);
    const std::string table = Get("OUT.DBF");
    ASSERT_EQ(table.size(), 385u + 219u);
    EXPECT_EQ(static_cast<unsigned char>(table[29]), c.language_driver);
    // Only that byte differs from a table without the option.
    EXPECT_EQ(table.substr(0, 29) + '\0' + table.substr(30), plain);
  }
}

TEST_F(PvxoutRunTest, UnknownCodePageIsAUsageErrorThatListsTheAcceptedOnes) {
  Put("IN.PVX", Records(1));
  Put("PLAIN.DBF", kOldTable);
  for (const char* option : {"--codepage=999", "--codepage=", "--codepage=437x", "--codepage=-437",
                             "--codepage", "--codepage=99999999999"}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(RunWith({option, Path("IN.PVX"), Path("OUT.DBF")}, [] { return 'y'; }), 1);
    EXPECT_EQ(transcript_, std::string(kBanner) + option +
                               ": unknown code page; accepted are 437, 737, 850, 852, 857, 861, "
                               "865, 866, 1250, 1251, 1252, 1253, 1254, 10000.\r\n\n");
    EXPECT_EQ(Entries(), (std::set<std::string>{"IN.PVX", "PLAIN.DBF"}));
  }
  // An option is no file name: one name and the option are too few.
  EXPECT_EQ(RunWith({"--codepage=437", Path("IN.PVX")}, [] { return 'y'; }), 1);
  EXPECT_EQ(transcript_, std::string(kBanner) + "PVXOUT [PVX file name] [.DBF File name]\r\n\n");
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
  std::vector<Kind> calls;  // the kinds of the calls made, in order
  int status;
  std::string transcript_tail;
  bool replaced;  // whether the table's name holds the new table afterwards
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

  std::vector<Kind> kinds;
  for (const RecordingFiles::Call& call : files_.calls()) kinds.push_back(call.kind);
  EXPECT_EQ(kinds, c.calls);
  // Nothing but the table is left, whatever failed.
  EXPECT_EQ(Entries(), (std::set<std::string>{"IN.PVX", "OUT.DBF"}));
  EXPECT_TRUE(transcript_.ends_with(c.transcript_tail)) << transcript_;
  if (!c.replaced) {
    EXPECT_EQ(Get("OUT.DBF"), kOldTable);
    return;
  }
  EXPECT_EQ(Get("OUT.DBF").size(), 385u + 2u * 219u);
  // The file synced before the rename is the table, the one synced after it the folder.
  const std::vector<RecordingFiles::Call>& calls = files_.calls();
  const auto rename =
      std::find_if(calls.begin(), calls.end(),
                   [](const RecordingFiles::Call& call) { return call.kind == Kind::kRename; });
  ASSERT_NE(rename, calls.end());
  EXPECT_EQ(rename->path, Path("OUT.DBF"));
  EXPECT_EQ(calls.front(), (RecordingFiles::Call{Kind::kOpenUnnamed, dir_.string()}));
  const auto table_sync = std::find_if(calls.begin(), rename, [](const RecordingFiles::Call& call) {
    return call.kind == Kind::kSync;
  });
  ASSERT_NE(table_sync, rename);
  EXPECT_EQ(table_sync->inode, Inode("OUT.DBF"));
  EXPECT_EQ(calls.back(), (RecordingFiles::Call{Kind::kSync, "", Inode(".")}));
}

const std::vector<Kind> kUnnamed = {Kind::kOpenUnnamed, Kind::kSync, Kind::kLink, Kind::kRename,
                                    Kind::kSync};
const std::vector<Kind> kNamed = {Kind::kOpenUnnamed, Kind::kSync, Kind::kRename, Kind::kSync};
const std::string kDone = "Processing Record number 2\r\nConversion Complete.\r\n";
const std::string kCloseFailed = "Processing Record number 2Error Detected Closing DBF File.\r\n\n";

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
                                "Unable to Open New DBF File.\r\n\n",
                                false},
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
  std::vector<std::string> options;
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
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {Path("IN.PVX"), Path("OUT.DBF")});
  EXPECT_EQ(RunWith(args, [&c] { return c.answer; }), c.status);

  EXPECT_TRUE(transcript_.ends_with(c.transcript_tail)) << transcript_;
  std::vector<Kind> kinds;
  for (const RecordingFiles::Call& call : files.calls()) kinds.push_back(call.kind);
  EXPECT_EQ(kinds, c.calls);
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
    "Processing Record number 2\r\n.DBF File Already Exists.\r\n\nDelete it and continue? "
    "(Y/N)\r\n\n";

INSTANTIATE_TEST_SUITE_P(
    All, PvxoutAppearTest,
    testing::Values(
        AppearCase{"NameStillFreeIsTakenWithoutAQuestion", "", {}, 'n', 0, kDone, kFreeName, true},
        AppearCase{"YesReplacesTheTableThatAppeared",
                   kOldTable,
                   {},
                   'y',
                   0,
                   kLateQuestion + "\r\nConversion Complete.\r\n",
                   kReplacedLate,
                   true},
        AppearCase{
            "NoKeepsTheTableThatAppeared", kOldTable, {}, 'n', 0, kLateQuestion, kAskedLate, false},
        AppearCase{"NoAnswerKeepsTheTableThatAppeared",
                   kOldTable,
                   {},
                   -1,
                   9,
                   kLateQuestion,
                   kAskedLate,
                   false},
        AppearCase{"YesOptionReplacesTheTableThatAppeared",
                   kOldTable,
                   {"--yes"},
                   'n',
                   0,
                   kDone,
                   kReplacedLate,
                   true},
        AppearCase{"FileThatIsNoTableIsKeptWhateverTheAnswer",
                   "notes, not a table",
                   {"-y"},
                   'y',
                   4,
                   "Processing Record number 2\r\nUnable to Open New DBF File.\r\n\n",
                   kAskedLate,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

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

// Has another run clean the folder just before each rename: the temporary
// table has its temporary name then, and its run is alive.
class OtherRunCleansBeforeTheRename : public RecordingFiles {
 public:
  int Rename(const std::string& from, const std::string& to) override {
    RemoveDebris(FolderOf(to));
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

}  // namespace
}  // namespace pvx
