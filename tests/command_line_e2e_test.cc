// Both real programs' command lines, as a user or a script types them: the
// exit status, standard error and the files left in the folder for each.
// The programs are the built ones, run from a folder without STATEDAT.AAA, so
// pvxin finds the table that the build put beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace pvx::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kTryPvxin = "Try 'pvxin --help' for more information.\n";
const std::string kUnknownCharacterSet =
    ": unknown character set; iconv --list names those that can be read\n";
const std::string kTryPvxout = "Try 'pvxout --help' for more information.\n";
const std::string kPvxinBanner = "\r\nParvenox File Conversion Utility\r\n";
const std::string kPvxoutBanner = "\r\nParvenox\r\nFile Conversion Utility\r\n";
const std::string kStandardOutputShowsTheRun =
    " cannot be standard output, which shows the run; ./- names a file called -\n";

// The files every case starts with.
const std::set<std::string> kFolder = {"labels.txt", "empty.txt", "folder",
                                       "IN.PVX",     "empty.pvx", "odd.pvx"};

struct CommandCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  int status;
  std::string errors;               // all of standard error
  std::string output_begins;        // standard output's start; empty: nothing is written there
  std::set<std::string> new_files;  // the names in the folder besides kFolder afterwards
  int language_driver = -1;         // byte 29 of t.dbf, when it is to be checked
};
// Tests are listed by the case's name.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public testing::TestWithParam<CommandCase> {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "labels.txt", "Ann Lee\r\n1 Oak Rd\r\nJoliet IL 60431\r\n\r\n");
    WriteFile(dir_ / "empty.txt", "");
    fs::create_directory(dir_ / "folder");
    WriteFile(dir_ / "IN.PVX", std::string(2 * kRecordSize, 'r'));
    WriteFile(dir_ / "empty.pvx", "");
    WriteFile(dir_ / "odd.pvx", std::string(kRecordSize + 1, 'r'));
  }
  TempDir dir_;
};

TEST_P(CommandLineTest, GivesItsStatusAndStandardErrorAndTouchesOnlyItsFiles) {
  const CommandCase& c = GetParam();
  const std::string program = c.program == std::string("pvxin") ? PVXIN_PATH : PVXOUT_PATH;
  const RunResult run = e2e::Run(program, c.args, {.cwd = dir_.path(), .input = std::nullopt});
  EXPECT_EQ(run.exit_status, c.status);
  EXPECT_EQ(run.errors, c.errors);
  if (c.output_begins.empty()) {
    EXPECT_EQ(run.output, "");
  } else {
    EXPECT_TRUE(run.output.starts_with(c.output_begins)) << run.output;
  }
  std::set<std::string> files = kFolder;
  files.insert(c.new_files.begin(), c.new_files.end());
  EXPECT_EQ(Names(dir_.path()), files);
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  if (c.language_driver >= 0) {
    const std::string table = ReadFile(dir_ / "t.dbf");
    ASSERT_EQ(table.size(), kTableHeaderSize + 2 * kTableRecordSize);
    EXPECT_EQ(static_cast<unsigned char>(table[29]), c.language_driver);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pvxin, CommandLineTest,
    testing::Values(
        CommandCase{"Converts", "pvxin", {"labels.txt", "c.pvx"}, 0, "", kPvxinBanner, {"c.pvx"}},
        CommandCase{"OptionsEndAtTwoDashes",
                    "pvxin",
                    {"--", "--help", "c.pvx"},
                    3,
                    "pvxin: --help: No such file or directory\n",
                    kPvxinBanner,
                    {}},
        // Told before the state-name table and the label file are looked at.
        CommandCase{"UnknownCharacterSet",
                    "pvxin",
                    {"--from-code=NO-SUCH-CODE", "missing.txt", "out.pvx"},
                    1,
                    "pvxin: --from-code=NO-SUCH-CODE" + kUnknownCharacterSet + kTryPvxin,
                    "",
                    {}},
        CommandCase{"CharacterSetWithItsNameApart",
                    "pvxin",
                    {"labels.txt", "c.pvx", "--from-code", "UTF-8"},
                    0,
                    "",
                    kPvxinBanner,
                    {"c.pvx"}},
        CommandCase{"UnknownLongOption",
                    "pvxin",
                    {"--bogus", "labels.txt", "c.pvx"},
                    1,
                    "pvxin: unrecognized option '--bogus'\n" + kTryPvxin,
                    "",
                    {}},
        CommandCase{"UnknownShortOption",
                    "pvxin",
                    {"-y", "labels.txt", "c.pvx"},
                    1,
                    "pvxin: invalid option -- 'y'\n" + kTryPvxin,
                    "",
                    {}},
        CommandCase{"UnknownOptionAfterTheNames",
                    "pvxin",
                    {"labels.txt", "c.pvx", "--verbose"},
                    1,
                    "pvxin: unrecognized option '--verbose'\n" + kTryPvxin,
                    "",
                    {}},
        CommandCase{"ReportAfterTheNames",
                    "pvxin",
                    {"labels.txt", "c.pvx", "--report"},
                    0,
                    "labels.txt: 1 label, 0 marked\n",
                    kPvxinBanner,
                    {"c.pvx"}},
        // A check opens no contact file: a second name is neither created nor refused.
        CommandCase{"CheckLeavesNoFileBehind",
                    "pvxin",
                    {"--check", "labels.txt", "c.pvx"},
                    0,
                    "labels.txt: 1 label, 0 marked\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"CheckWithDashAsSecondName",
                    "pvxin",
                    {"labels.txt", "-", "--check"},
                    0,
                    "labels.txt: 1 label, 0 marked\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"CheckWithoutAName",
                    "pvxin",
                    {"--check"},
                    1,
                    "pvxin: missing file operands\n" + kTryPvxin,
                    kPvxinBanner,
                    {}},
        CommandCase{"CheckOfAMissingLabelFile",
                    "pvxin",
                    {"--check", "missing.txt"},
                    3,
                    "pvxin: missing.txt: No such file or directory\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"CheckOfAFolderIsTheFatalReport",
                    "pvxin",
                    {"--check", "folder"},
                    255,
                    "pvxin: folder: Is a directory\n",
                    kPvxinBanner,
                    {}},
        CommandCase{
            "HelpAfterTheNames", "pvxin", {"labels.txt", "--help"}, 0, "", "Usage: pvxin", {}},
        CommandCase{"NoNames",
                    "pvxin",
                    {},
                    1,
                    "pvxin: missing file operands\n" + kTryPvxin,
                    kPvxinBanner,
                    {}},
        CommandCase{"OneName",
                    "pvxin",
                    {"labels.txt"},
                    1,
                    "pvxin: missing file operand after 'labels.txt'\n" + kTryPvxin,
                    kPvxinBanner,
                    {}},
        CommandCase{"DashAsContactFile",
                    "pvxin",
                    {"labels.txt", "-"},
                    1,
                    "pvxin: -: the contact file" + kStandardOutputShowsTheRun + kTryPvxin,
                    "",
                    {}},
        CommandCase{"FileCalledDash", "pvxin", {"labels.txt", "./-"}, 0, "", kPvxinBanner, {"-"}},
        CommandCase{"MissingLabelFile",
                    "pvxin",
                    {"missing.txt", "c.pvx"},
                    3,
                    "pvxin: missing.txt: No such file or directory\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"EmptyLabelFile",
                    "pvxin",
                    {"empty.txt", "c.pvx"},
                    3,
                    "pvxin: empty.txt: is empty\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"EmptyStandardInput",
                    "pvxin",
                    {"-", "c.pvx"},
                    3,
                    "pvxin: -: is empty\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"SameFile",
                    "pvxin",
                    {"labels.txt", "./labels.txt"},
                    4,
                    "pvxin: ./labels.txt: is the same file as the label file\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"LabelFileIsAFolder",
                    "pvxin",
                    {"folder", "c.pvx"},
                    255,
                    "pvxin: folder: Is a directory\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"LabelFileInAMissingFolder",
                    "pvxin",
                    {"nowhere/labels.txt", "c.pvx"},
                    255,
                    "pvxin: nowhere/labels.txt: No such file or directory\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"ContactFileInAMissingFolder",
                    "pvxin",
                    {"labels.txt", "nowhere/c.pvx"},
                    255,
                    "pvxin: nowhere/c.pvx: No such file or directory\n",
                    kPvxinBanner,
                    {}},
        CommandCase{"ContactFileIsAFolder",
                    "pvxin",
                    {"labels.txt", "folder"},
                    255,
                    "pvxin: folder: Is a directory\n",
                    kPvxinBanner,
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

const std::string kUnknownCodePage =
    ": unknown code page; accepted are none, 437, 737, 850, 852, 857, 861, 865, 866, 1250, 1251, "
    "1252, "
    "1253, 1254, 10000\n";

const std::string kUnknownFormat = ": unknown format; accepted are dbf, csv, vcard, xlsx\n";

INSTANTIATE_TEST_SUITE_P(
    Pvxout, CommandLineTest,
    testing::Values(
        CommandCase{"CodePageWithItsNumberApart",
                    "pvxout",
                    {"--codepage", "437", "IN.PVX", "t.dbf"},
                    0,
                    "",
                    kPvxoutBanner,
                    {"t.dbf"},
                    0x01},
        CommandCase{"CodePageWithItsNumberJoined",
                    "pvxout",
                    {"--codepage=437", "IN.PVX", "t.dbf"},
                    0,
                    "",
                    kPvxoutBanner,
                    {"t.dbf"},
                    0x01},
        CommandCase{"CodePageAfterTheNames",
                    "pvxout",
                    {"IN.PVX", "t.dbf", "--codepage=850"},
                    0,
                    "",
                    kPvxoutBanner,
                    {"t.dbf"},
                    0x02},
        // Without the option the table names the DOS program's code page; none names none.
        CommandCase{"NoCodePageIs437",
                    "pvxout",
                    {"IN.PVX", "t.dbf"},
                    0,
                    "",
                    kPvxoutBanner,
                    {"t.dbf"},
                    0x01},
        CommandCase{"CodePageNone",
                    "pvxout",
                    {"--codepage=none", "IN.PVX", "t.dbf"},
                    0,
                    "",
                    kPvxoutBanner,
                    {"t.dbf"},
                    0},
        CommandCase{"CodePageTakesTheNextWordAsItsNumber",
                    "pvxout",
                    {"--codepage", "IN.PVX", "t.dbf"},
                    1,
                    "pvxout: --codepage=IN.PVX" + kUnknownCodePage + kTryPvxout,
                    "",
                    {}},
        CommandCase{"UnknownCodePage",
                    "pvxout",
                    {"IN.PVX", "t.dbf", "--codepage=999"},
                    1,
                    "pvxout: --codepage=999" + kUnknownCodePage + kTryPvxout,
                    "",
                    {}},
        CommandCase{"CodePageWithoutItsNumber",
                    "pvxout",
                    {"IN.PVX", "t.dbf", "--codepage"},
                    1,
                    "pvxout: option '--codepage' requires an argument\n" + kTryPvxout,
                    "",
                    {}},
        CommandCase{"FormatWithItsNameApart",
                    "pvxout",
                    {"IN.PVX", "--format", "csv", "t.csv"},
                    0,
                    "",
                    kPvxoutBanner,
                    {"t.csv"}},
        CommandCase{"YesBeforeTheNames",
                    "pvxout",
                    {"-y", "IN.PVX", "t.dbf"},
                    0,
                    "",
                    kPvxoutBanner,
                    {"t.dbf"}},
        // Names are case-sensitive, as file names are.
        CommandCase{"UnknownFormat",
                    "pvxout",
                    {"--format=CSV", "IN.PVX", "t.csv"},
                    1,
                    "pvxout: --format=CSV" + kUnknownFormat + kTryPvxout,
                    "",
                    {}},
        CommandCase{"EmptyFormat",
                    "pvxout",
                    {"IN.PVX", "t.csv", "--format="},
                    1,
                    "pvxout: --format=" + kUnknownFormat + kTryPvxout,
                    "",
                    {}},
        CommandCase{"FormatWithoutItsName",
                    "pvxout",
                    {"IN.PVX", "t.csv", "--format"},
                    1,
                    "pvxout: option '--format' requires an argument\n" + kTryPvxout,
                    "",
                    {}},
        CommandCase{"ThirdName",
                    "pvxout",
                    {"IN.PVX", "t.dbf", "labels.txt"},
                    1,
                    "pvxout: extra operand 'labels.txt'\n" + kTryPvxout,
                    kPvxoutBanner,
                    {}},
        CommandCase{"MisspelledLongOption",
                    "pvxout",
                    {"--code-page=437", "IN.PVX", "t.dbf"},
                    1,
                    "pvxout: unrecognized option '--code-page=437'\n" + kTryPvxout,
                    "",
                    {}},
        CommandCase{"UnknownShortOption",
                    "pvxout",
                    {"IN.PVX", "-x", "t.dbf"},
                    1,
                    "pvxout: invalid option -- 'x'\n" + kTryPvxout,
                    "",
                    {}},
        CommandCase{"OptionsEndAtTwoDashes",
                    "pvxout",
                    {"--", "--codepage=437", "t.dbf"},
                    2,
                    "pvxout: --codepage=437: No such file or directory\n",
                    kPvxoutBanner,
                    {}},
        CommandCase{"VersionAfterTheNames",
                    "pvxout",
                    {"IN.PVX", "t.dbf", "--version"},
                    0,
                    "",
                    "pvxout ",
                    {}},
        CommandCase{"OneName",
                    "pvxout",
                    {"IN.PVX"},
                    1,
                    "pvxout: missing file operand after 'IN.PVX'\n" + kTryPvxout,
                    kPvxoutBanner,
                    {}},
        // The table goes to standard output, and the run is shown on standard error.
        CommandCase{"DashAsTableIsStandardOutput",
                    "pvxout",
                    {"IN.PVX", "-"},
                    0,
                    kPvxoutBanner + "Converts .PVX files to .DBF files\r\n\n" +
                        "Processing Record number 2\r\nConversion Complete.\r\n",
                    std::string(1, '\x03'),
                    {}},
        CommandCase{"TableCalledDash", "pvxout", {"IN.PVX", "./-"}, 0, "", kPvxoutBanner, {"-"}},
        CommandCase{"MissingContactFile",
                    "pvxout",
                    {"missing.pvx", "t.dbf"},
                    2,
                    "pvxout: missing.pvx: No such file or directory\n",
                    kPvxoutBanner,
                    {}},
        CommandCase{"ContactFileIsAFolder",
                    "pvxout",
                    {"folder", "t.dbf"},
                    2,
                    "pvxout: folder: Is a directory\n",
                    kPvxoutBanner,
                    {}},
        CommandCase{"EmptyContactFile",
                    "pvxout",
                    {"empty.pvx", "t.dbf"},
                    3,
                    "pvxout: empty.pvx: is empty\n",
                    kPvxoutBanner,
                    {}},
        CommandCase{"EmptyStandardInput",
                    "pvxout",
                    {"-", "t.dbf"},
                    3,
                    "pvxout: -: is empty\n",
                    kPvxoutBanner,
                    {}},
        CommandCase{"ContactFileOfNoWholeRecords",
                    "pvxout",
                    {"odd.pvx", "t.dbf"},
                    5,
                    "pvxout: odd.pvx: is no multiple of 218 bytes\n",
                    kPvxoutBanner,
                    {}},
        CommandCase{"TableIsAFolder",
                    "pvxout",
                    {"IN.PVX", "folder"},
                    4,
                    "pvxout: folder: Is a directory\n",
                    kPvxoutBanner,
                    {}},
        CommandCase{"TableInAMissingFolder",
                    "pvxout",
                    {"IN.PVX", "nowhere/t.dbf"},
                    4,
                    "pvxout: nowhere/t.dbf: No such file or directory\n",
                    kPvxoutBanner,
                    {}},
        CommandCase{"SameFile",
                    "pvxout",
                    {"IN.PVX", "./IN.PVX"},
                    8,
                    "pvxout: ./IN.PVX: is the same file as the contact record file\n",
                    kPvxoutBanner,
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What either program is given as its contact file: only a contact record
// file (or, for pvxin, an empty one) is read as one; every other file is
// refused before it is touched, with what it is in plain words.

// A ZIP archive of one stored file, as an XLSX, ODS or DOCX file is one.
std::string ZipArchive(const std::string& name, const std::string& content) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const unsigned char byte : content) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  crc = ~crc;
  const auto le = [](std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
    return out;
  };
  const auto size = static_cast<std::uint32_t>(content.size());
  // Version 2.0, no flags, stored, a date of 1980-01-01, the CRC and both sizes.
  const std::string entry = le(20, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0x21, 2) + le(crc, 4) +
                            le(size, 4) + le(size, 4) + le(name.size(), 2) + le(0, 2);
  const std::string local = "PK\x03\x04" + entry + name + content;
  const std::string central = "PK\x01\x02" + le(20, 2) + entry + le(0, 2) + le(0, 2) + le(0, 2) +
                              le(0, 4) + le(0, 4) + name;
  return local + central + "PK\x05\x06" + le(0, 2) + le(0, 2) + le(1, 2) + le(1, 2) +
         le(central.size(), 4) + le(local.size(), 4) + le(0, 2);
}

// The gzip file of no bytes: the header, an empty final block, CRC and length 0.
const std::string kGzipFile =
    std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\x03\x00", 12) + std::string(8, '\0');

enum class Outcome { kRefused, kAppendedTo, kConverted, kNotWholeRecords };

struct ContactFileCase {
  const char* name;
  // The file given as the contact file, made from a contact file that pvxin
  // wrote and the table, CSV and vCards that pvxout made of it.
  std::string (*make)(const std::string& contacts, const std::string& table, const std::string& csv,
                      const std::string& vcards);
  Outcome pvxin;
  Outcome pvxout;
  std::string reason;  // of a refusal, by both programs
};
void PrintTo(const ContactFileCase& c, std::ostream* os) { *os << c.name; }

class ContactFileTest : public testing::TestWithParam<ContactFileCase> {
 protected:
  static void SetUpTestSuite() {
    made_ = new TempDir;
    WriteFile(*made_ / "labels.txt",
              "Ann Lee\r\n1 Oak Rd\r\nJoliet IL 60431\r\n\r\n"
              "Bo Kim\r\nAcme\r\n2 Elm St\r\nPeoria IL 61602\r\n\r\n");
    const auto run = [](const std::string& program, const std::vector<std::string>& args) {
      const RunResult result =
          e2e::Run(program, args, {.cwd = made_->path(), .input = std::nullopt});
      EXPECT_EQ(result.exit_status, 0) << program << " " << args.back() << ": " << result.errors;
    };
    run(PVXIN_PATH, {"labels.txt", "contacts.pvx"});
    run(PVXOUT_PATH, {"contacts.pvx", "table.dbf"});
    run(PVXOUT_PATH, {"--format=csv", "contacts.pvx", "table.csv"});
    run(PVXOUT_PATH, {"--format=vcard", "contacts.pvx", "cards.vcf"});
  }
  static void TearDownTestSuite() {
    delete made_;
    made_ = nullptr;
  }
  static std::string Made(const std::string& name) { return ReadFile(*made_ / name); }

  static TempDir* made_;
  TempDir dir_;
};
TempDir* ContactFileTest::made_ = nullptr;

TEST_P(ContactFileTest, OnlyAContactRecordFileIsTakenAsOneAndOthersAreLeftAsTheyWere) {
  const ContactFileCase& c = GetParam();
  const std::string contacts = Made("contacts.pvx");
  ASSERT_EQ(contacts.size(), 2 * kRecordSize);
  ASSERT_EQ(Made("table.dbf").size(), kTableHeaderSize + 2 * kTableRecordSize);
  const std::string bytes =
      c.make(contacts, Made("table.dbf"), Made("table.csv"), Made("cards.vcf"));
  WriteFile(dir_ / "labels.txt", "Cy Dee\r\n3 Ash Ct\r\nSpringfield IL 62701\r\n\r\n");
  const RunOptions in_dir = {.cwd = dir_.path(), .input = std::nullopt};

  WriteFile(dir_ / "given", bytes);
  const RunResult pvxin = e2e::Run(PVXIN_PATH, {"labels.txt", "given"}, in_dir);
  const std::string after_pvxin = ReadFile(dir_ / "given");
  if (c.pvxin == Outcome::kRefused) {
    EXPECT_EQ(pvxin.exit_status, 6);
    EXPECT_EQ(pvxin.errors, "pvxin: given: " + c.reason + "\n");
    EXPECT_EQ(after_pvxin, bytes);
  } else {
    EXPECT_EQ(pvxin.exit_status, 0) << pvxin.errors;
    // One new record behind the last whole one; an incomplete tail is cut.
    const std::size_t whole = bytes.size() / kRecordSize * kRecordSize;
    ASSERT_EQ(after_pvxin.size(), whole + kRecordSize);
    EXPECT_EQ(after_pvxin.substr(0, whole), bytes.substr(0, whole));
    EXPECT_EQ(after_pvxin.substr(whole + 2, 3), "Dee");
  }

  WriteFile(dir_ / "given", bytes);
  const RunResult pvxout = e2e::Run(PVXOUT_PATH, {"-y", "given", "out.dbf"}, in_dir);
  EXPECT_EQ(ReadFile(dir_ / "given"), bytes);
  switch (c.pvxout) {
    case Outcome::kConverted:
      EXPECT_EQ(pvxout.exit_status, 0) << pvxout.errors;
      EXPECT_EQ(ReadFile(dir_ / "out.dbf").size(),
                kTableHeaderSize + bytes.size() / kRecordSize * kTableRecordSize);
      break;
    case Outcome::kNotWholeRecords:
      EXPECT_EQ(pvxout.exit_status, 5);
      EXPECT_EQ(pvxout.errors, "pvxout: given: is no multiple of 218 bytes\n");
      break;
    default:
      EXPECT_EQ(pvxout.exit_status, 5);
      EXPECT_EQ(pvxout.errors, "pvxout: given: " + c.reason + "\n");
  }
  if (c.pvxout != Outcome::kConverted) {
    EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{"given", "labels.txt"}));
  }
}

// Two records as the contact program may keep them: any lead word, letters
// beyond ASCII, and the first bytes of the marks of other kinds of file.
std::string OddRecords() {
  std::string records;
  for (const std::string& start :
       {std::string("PK\xC4\xB0zip"), std::string("\x1F\x8B\xE9t\xE9") + "\x03\x83" + "Lee"}) {
    std::string record = start + std::string(kRecordSize - start.size(), '\xDB');
    records += record;
  }
  return records;
}

const std::string kNotContacts = ", not a contact record file";

INSTANTIATE_TEST_SUITE_P(
    All, ContactFileTest,
    testing::Values(
        ContactFileCase{"ContactFile",
                        [](const std::string& contacts, const std::string&, const std::string&,
                           const std::string&) { return contacts; },
                        Outcome::kAppendedTo, Outcome::kConverted, ""},
        ContactFileCase{"ContactFileWithATornTail",
                        [](const std::string& contacts, const std::string&, const std::string&,
                           const std::string&) { return contacts + contacts.substr(0, 100); },
                        Outcome::kAppendedTo, Outcome::kNotWholeRecords, ""},
        ContactFileCase{"ContactFileWhoseRecordsHoldOddBytes",
                        [](const std::string&, const std::string&, const std::string&,
                           const std::string&) { return OddRecords(); },
                        Outcome::kAppendedTo, Outcome::kConverted, ""},
        ContactFileCase{"PvxoutTable",
                        [](const std::string&, const std::string& table, const std::string&,
                           const std::string&) { return table; },
                        Outcome::kRefused, Outcome::kRefused, "is a dBASE table" + kNotContacts},
        ContactFileCase{"PvxoutTableWithRecordsAppended",
                        [](const std::string& contacts, const std::string& table,
                           const std::string&, const std::string&) { return table + contacts; },
                        Outcome::kRefused, Outcome::kRefused, "is a dBASE table" + kNotContacts},
        ContactFileCase{"PvxoutCsv",
                        [](const std::string&, const std::string&, const std::string& csv,
                           const std::string&) { return csv; },
                        Outcome::kRefused, Outcome::kRefused, "is a CSV table" + kNotContacts},
        ContactFileCase{"PvxoutVcards",
                        [](const std::string&, const std::string&, const std::string&,
                           const std::string& vcards) { return vcards; },
                        Outcome::kRefused, Outcome::kRefused, "is a vCard file" + kNotContacts},
        ContactFileCase{
            "Xlsx",
            [](const std::string&, const std::string&, const std::string& csv, const std::string&) {
              return ZipArchive("xl/worksheets/sheet1.xml", csv);
            },
            Outcome::kRefused, Outcome::kRefused,
            "is a ZIP archive (as XLSX, ODS and DOCX files are)" + kNotContacts},
        ContactFileCase{"Gzip",
                        [](const std::string&, const std::string&, const std::string&,
                           const std::string&) { return kGzipFile; },
                        Outcome::kRefused, Outcome::kRefused, "is a gzip file" + kNotContacts},
        ContactFileCase{"ShortNoteWithoutALineEnd",
                        [](const std::string&, const std::string&, const std::string&,
                           const std::string&) { return std::string("call Ann about the move"); },
                        Outcome::kRefused, Outcome::kRefused,
                        "is 23 bytes long, less than one contact record"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pvx::e2e
