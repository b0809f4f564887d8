#include "exporter/pvxout.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/memory_file.h"
#include "common/recording_files.h"

namespace pvx {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBanner =
    "\r\nParvenox\r\nFile Conversion Utility\r\nConverts .PVX files to .DBF files\r\n\n";
constexpr std::string_view kQuestion =
    ".DBF File Already Exists.\r\n\nDelete it and continue? (Y/N)\r\n\n";
const std::string kOldTable = "the user's old table";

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
    Console console(screen, /*is_terminal=*/false);
    asked_ = 0;
    const int status = RunPvxout(args, {console,
                                        [&] {
                                          ++asked_;
                                          return answer();
                                        },
                                        today_, 027, files_});
    transcript_ = screen.bytes();
    return status;
  }

  ino_t Inode(const std::string& name) const {
    struct stat st;
    return stat(Path(name).c_str(), &st) == 0 ? st.st_ino : 0;
  }

  fs::path dir_;
  std::string transcript_;
  int asked_ = 0;
  DbfDate today_{1999, 3, 5};
  RecordingFiles files_;
};

TEST_F(PvxoutRunTest, FewerThanTwoArgumentsPrintTheUsageAndTouchNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{Path("IN.PVX")}}) {
    EXPECT_EQ(RunWith(args, [] { return 'y'; }), 1);
    EXPECT_EQ(transcript_, std::string(kBanner) + "PVXOUT [PVX file name] [.DBF File name]\r\n\n");
  }
  EXPECT_TRUE(Entries().empty());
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

TEST_F(PvxoutRunTest, AnythingButYesLeavesTheTableAndEndsWithoutAnotherWord) {
  Put("IN.PVX", Records(2));
  Put("OUT.DBF", kOldTable);
  for (int answer : {int{'n'}, int{'N'}, int{'\r'}, 0x1B, -1, int{'Z'}}) {
    SCOPED_TRACE(answer);
    EXPECT_EQ(Run("IN.PVX", "OUT.DBF", answer), 0);
    EXPECT_EQ(transcript_, std::string(kBanner) + std::string(kQuestion));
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

const std::string kCsvHeader =
    "LAST_NAME,FIRST_NAME,COMPANY,PHONE,STREET,CITY,STATE,ZIP_CODE,ZIP4,MAIL_LIST,NOTES\r\n";
const std::string kBlankRow = ",,,,,,,,,,\r\n";
const std::string kBlankCard =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:Record 1\r\nEND:VCARD\r\n";

TEST_F(PvxoutRunTest, FormatOptionChoosesWhatIsWrittenWhereverItStands) {
  Put("IN.PVX", Records(2));
  const struct {
    std::vector<std::string> args;
    std::string output;  // its first bytes
    std::size_t size;
  } kCases[] = {
      {{"--format=csv", Path("IN.PVX"), Path("OUT")},
       kCsvHeader + kBlankRow,
       kCsvHeader.size() + 2 * kBlankRow.size()},
      {{Path("IN.PVX"), "--format=vcard", Path("OUT")}, kBlankCard, 2 * kBlankCard.size()},
      {{Path("IN.PVX"), Path("OUT"), "--format=dbf"}, std::string(1, '\x03'), 385 + 2 * 219},
      {{"--format=csv", Path("IN.PVX"), Path("OUT"), "--format=dbf"}, "\x03", 385 + 2 * 219},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    fs::remove(Path("OUT"));
    files_ = RecordingFiles();
    EXPECT_EQ(RunWith(c.args, [] { return 'y'; }), 0);
    EXPECT_EQ(transcript_,
              std::string(kBanner) + "Processing Record number 2\r\nConversion Complete.\r\n");
    const std::string output = Get("OUT");
    EXPECT_TRUE(output.starts_with(c.output)) << output;
    EXPECT_EQ(output.size(), c.size);
    // Each is written as the table is: unnamed, synced, named, renamed, and the folder synced.
    std::vector<Kind> kinds;
    for (const RecordingFiles::Call& call : files_.calls()) kinds.push_back(call.kind);
    EXPECT_EQ(kinds, kUnnamed);
  }
}

TEST_F(PvxoutRunTest, UnknownFormatIsAUsageErrorThatListsTheFormats) {
  Put("IN.PVX", Records(1));
  for (const char* option : {"--format=xls", "--format=", "--format", "--format=CSV"}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(RunWith({Path("IN.PVX"), option, Path("OUT.CSV")}, [] { return 'y'; }), 1);
    EXPECT_EQ(transcript_, std::string(kBanner) + option +
                               ": unknown format; accepted are dbf, csv, vcard.\r\n\n");
    EXPECT_EQ(Entries(), (std::set<std::string>{"IN.PVX"}));
  }
}

TEST_F(PvxoutRunTest, TextFormatsConvertFromTheCodePageNamedOr437) {
  std::string record = Records(1);
  record[kCity.offset] = '\xFC';
  Put("IN.PVX", record);
  const struct {
    const char* codepage;  // nullptr: none named
    std::string city;
  } kCases[] = {{nullptr, "\u207f"}, {"--codepage=437", "\u207f"}, {"--codepage=1252", "\u00fc"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.codepage == nullptr ? "none" : c.codepage);
    fs::remove(Path("OUT.CSV"));
    std::vector<std::string> args = {"--format=csv", Path("IN.PVX"), Path("OUT.CSV")};
    if (c.codepage != nullptr) args.push_back(c.codepage);
    EXPECT_EQ(RunWith(args, [] { return 'y'; }), 0);
    EXPECT_EQ(Get("OUT.CSV"), kCsvHeader + ",,,,," + c.city + ",,,,,\r\n");
  }
}

TEST_F(PvxoutRunTest, FileOfAnotherFormatIsNeverReplacedWhateverTheAnswer) {
  Put("IN.PVX", Records(1));
  Put("OLD.TXT", kOldTable);
  ASSERT_EQ(RunWith({Path("IN.PVX"), Path("OLD.DBF")}, [] { return 'y'; }), 0);
  const std::string table = Get("OLD.DBF");
  Put("OLD.CSV", kCsvHeader + "Smith,Ann\r\n");
  Put("OLD.VCF", "BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n");
  const struct {
    const char* format;
    const char* file;
    const char* title;
  } kCases[] = {
      {"csv", "OLD.TXT", "CSV"},     {"csv", "OLD.DBF", "CSV"},     {"csv", "OLD.VCF", "CSV"},
      {"vcard", "OLD.TXT", "vCard"}, {"vcard", "OLD.CSV", "vCard"}, {"vcard", "OLD.DBF", "vCard"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.format) + " over " + c.file);
    const std::string before = Get(c.file);
    EXPECT_EQ(RunWith({std::string("--format=") + c.format, Path("IN.PVX"), Path(c.file)},
                      [] { return 'y'; }),
              4);
    EXPECT_EQ(transcript_, std::string(kBanner) + "Existing File Is Not a " + c.title +
                               " File and Is Not Replaced.\r\n\n");
    EXPECT_EQ(asked_, 0);
    EXPECT_EQ(Get(c.file), before);
  }
  EXPECT_EQ(Get("OLD.DBF"), table);
  // A file of the format is asked about and replaced as a table is.
  for (const auto& [format, file] : {std::pair{"csv", "OLD.CSV"}, std::pair{"vcard", "OLD.VCF"}}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(RunWith({std::string("--format=") + format, Path("IN.PVX"), Path(file)},
                      [] { return 'y'; }),
              0);
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(Get(file), std::string(format) == "csv" ? kCsvHeader + kBlankRow : kBlankCard);
  }
  EXPECT_EQ(Entries(),
            (std::set<std::string>{"IN.PVX", "OLD.TXT", "OLD.DBF", "OLD.CSV", "OLD.VCF"}));
}

TEST_F(PvxoutRunTest, TextFormatsHaveNoDateSoAnyYearWillDo) {
  Put("IN.PVX", Records(1));
  today_ = {2156, 1, 1};
  EXPECT_EQ(RunWith({"--format=csv", Path("IN.PVX"), Path("OUT.CSV")}, [] { return 'y'; }), 0);
  EXPECT_EQ(Get("OUT.CSV"), kCsvHeader + kBlankRow);
}

}  // namespace
}  // namespace pvx
