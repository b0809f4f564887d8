// pvxin reading contact lists, the real programs in a folder of their own:
// pvxout's four formats read back into the very records they were made
// from, lists shaped as other programs write them read field by field, the
// inputs pvxin refuses, and --check on a list.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/label_generator.h"
#include "tests/e2e_support.h"

namespace pvx::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The exit statuses that pvxin's manual page gives.
constexpr int kConverted = 0;
constexpr int kUsage = 1;
constexpr int kNotContactFile = 6;
constexpr int kNoted = 7;
constexpr int kFatal = 255;

const std::string kContacts = "contacts.pvx";
const std::string kBackAgain = "again.pvx";

// A contact record's fields, each its text in code page 437 without the
// blanks that fill it out.
struct Fields {
  std::string last = {}, first = {}, company = {}, notes = {}, mail_list = {}, phone = {},
              street = {}, city = {}, state = {}, zip = {}, zip4 = {};
};
constexpr std::pair<std::string Fields::*, std::size_t> kLayout[] = {
    {&Fields::last, 20},      {&Fields::first, 20}, {&Fields::company, 30}, {&Fields::notes, 60},
    {&Fields::mail_list, 10}, {&Fields::phone, 10}, {&Fields::street, 35},  {&Fields::city, 20},
    {&Fields::state, 2},      {&Fields::zip, 5},    {&Fields::zip4, 4}};

// The record pvxin writes of `fields`: the lead word 0, each text filled out with blanks.
std::string Record(const Fields& fields) {
  std::string record(2, '\0');
  for (const auto& [member, width] : kLayout) {
    std::string text = fields.*member;
    text.resize(width, ' ');
    record += text;
  }
  return record;
}

// `count` records as pvxin may write them from a list: each field blank,
// filled, with blanks in front or of any length, of every byte but the
// control ones (the tab excepted), the signs that the formats escape or
// split at weighted up; a telephone number of ten digits in half of them.
// None is blank throughout.
std::string GeneratedRecords(unsigned seed, std::size_t count) {
  std::mt19937 random(seed);
  const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::string alphabet = "\t";
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte != 0x7F) alphabet += static_cast<char>(byte);
  }
  const std::string escaped = ",\";\\\t'-:=_x0041_&<";
  std::string records;
  for (std::size_t number = 0; number < count; ++number) {
    std::string record(2, '\0');
    for (const auto& [member, width] : kLayout) {
      std::string text;
      const std::size_t style = below(6);
      const std::size_t length = style == 2 ? width : 1 + below(width);
      if (style == 1) text.assign(1 + below(2), ' ');
      if (member == &Fields::phone && style == 3) {
        for (std::size_t i = 0; i < width; ++i) text += static_cast<char>('0' + below(10));
      } else if (style != 0) {
        while (text.size() < length) {
          text += below(4) == 0 ? escaped[below(escaped.size())] : alphabet[below(alphabet.size())];
        }
      }
      text.resize(width, ' ');
      record += text;
    }
    if (record.find_first_not_of(' ', 2) == std::string::npos) record.replace(2, 4, "Ames");
    records += record;
  }
  return records;
}

// Labels beside the generator's messy ones: letters in UTF-8, tabs, commas
// and quotes, what looks like a workbook's escape, fields filled to their
// last byte, ZIP+4 codes, and labels of one and of six lines, which pvxin
// marks in MAIL_LIST.
const std::string kOddLabels =
    "Jos\xC3\xA9 Mu\xC3\xB1oz\r\nCaf\xC3\xA9 \"Le Bon\", Inc.\r\n12\tRue \"Paix\", Apt 3\r\n"
    "Montr\xC3\xA9"
    "al, VT 05401-1234\r\n\r\n"
    "Ann _x0041_ Lee\r\n_x0041_ Works\r\n1 _x00e9_ St\r\nAmes IA 50010\r\n\r\n"
    "Bartholomew Fitzgeraldsonnn\r\nInternational Business Machinery\r\n"
    "12345 Boulevard of the Americas Wes\r\nSan Luis ObispoXXXXX CA 934017788\r\n\r\n"
    "Solo Line\r\n\r\n"
    "Cy Dee\r\nAcme\r\nAttn: Sales\r\nBldg 4\r\n3 Ash Ave\r\nPeoria IL 61602\r\n\r\n";

const std::string kFormats[] = {"dbf", "csv", "vcard", "xlsx"};

class ContactListsTest : public testing::Test {
 protected:
  void SetUp() override { fs::copy_file(PVX_STATE_TABLE, dir_ / "STATEDAT.AAA"); }

  RunResult Pvxin(const std::vector<std::string>& args,
                  std::optional<std::string> input = std::nullopt) {
    return e2e::Run(PVXIN_PATH, args, {.cwd = dir_.path(), .input = std::move(input)});
  }
  // pvxout's file of `records` in `format`, written as `name`.
  std::string Export(const std::string& records, const std::string& format,
                     const std::string& name) {
    WriteFile(dir_ / "export.pvx", records);
    fs::remove(dir_ / name);
    const RunResult run = e2e::Run(PVXOUT_PATH, {"--format=" + format, "export.pvx", name},
                                   {.cwd = dir_.path(), .input = std::nullopt});
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    return ReadFile(dir_ / name);
  }

  TempDir dir_;
};

// What the report says of each contact, its place in the list left out:
// "record 12: NOTES cut from 75 to 60 bytes".
std::vector<std::string> ContactNotes(const std::string& errors, const std::string& list) {
  std::vector<std::string> notes;
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(list + ":") || line.starts_with(list + ": ")) continue;
    notes.push_back(line.substr(line.find(": record ") + 2));
  }
  return notes;
}

// What the report says of the contacts of `records` read back from their
// `format`: nothing, but that a card without an address is noted.
std::vector<std::string> RoundTripNotes(const std::string& records, const std::string& format) {
  std::vector<std::string> notes;
  for (std::size_t at = 0; format == "vcard" && at < records.size(); at += kRecordSize) {
    // STREET to ZIP4: the last 66 bytes.
    if (records.substr(at + kRecordSize - 66, 66).find_first_not_of(' ') == std::string::npos) {
      notes.push_back("record " + std::to_string(at / kRecordSize + 1) +
                      ": the card holds no address");
    }
  }
  return notes;
}

// For every format, a contact file comes back byte for byte: read anew, appended to
// records already there and, but for a workbook, from standard input.
class RoundTripTest : public ContactListsTest, public testing::WithParamInterface<std::string> {
 protected:
  void ExpectRoundTrip(const std::string& records) {
    const std::string& format = GetParam();
    const std::size_t count = records.size() / kRecordSize;
    const std::string list = "list." + format;
    const std::string exported = Export(records, format, list);

    fs::remove(dir_ / kBackAgain);
    const RunResult run = Pvxin({"--report", list, kBackAgain});
    EXPECT_EQ(run.exit_status, kConverted) << run.errors;
    EXPECT_EQ(ReadFile(dir_ / kBackAgain), records);
    EXPECT_EQ(ContactNotes(run.errors, list), RoundTripNotes(records, format));
    EXPECT_NE(run.errors.find(list + ": " + std::to_string(count) + " contacts, "),
              std::string::npos)
        << run.errors;

    const std::string old = records.substr(0, 3 * kRecordSize);
    WriteFile(dir_ / kBackAgain, old);
    EXPECT_EQ(Pvxin({list, kBackAgain}).exit_status, kConverted);
    EXPECT_EQ(ReadFile(dir_ / kBackAgain), old + records);

    fs::remove(dir_ / kBackAgain);
    const RunResult piped = Pvxin({"-", kBackAgain}, exported);
    if (format == "xlsx") {
      EXPECT_EQ(piped.exit_status, kNotContactFile);
      EXPECT_EQ(piped.errors,
                "pvxin: -: is a ZIP archive; a workbook is read from a file, not from a stream\n");
      EXPECT_FALSE(fs::exists(dir_ / kBackAgain));
    } else {
      EXPECT_EQ(piped.exit_status, kConverted) << piped.errors;
      EXPECT_EQ(ReadFile(dir_ / kBackAgain), records);
    }
  }
};

TEST_P(RoundTripTest, RecordsThatPvxinMadeOfLabelsComeBack) {
  WriteFile(dir_ / "labels.txt", kOddLabels + MakeMessyLabels(1500));
  ASSERT_EQ(Pvxin({"labels.txt", kContacts}).exit_status, kConverted);
  const std::string records = ReadFile(dir_ / kContacts);
  ASSERT_EQ(records.size(), 1505 * kRecordSize);
  // The labels of one and of six lines are marked.
  ASSERT_EQ(records.substr(3 * kRecordSize + 132, 2), "*2");
  ASSERT_EQ(records.substr(4 * kRecordSize + 132, 2), "*1");
  ExpectRoundTrip(records);
}

TEST_P(RoundTripTest, RecordsOfEveryByteAndLengthComeBack) {
  ExpectRoundTrip(GeneratedRecords(GetParam().size() * 7919, 1000));
}

// A record of blanks alone is written, but no reader gives it back: it is
// a contact that holds nothing, passed over and told in the report.
TEST_P(RoundTripTest, ARecordOfBlanksIsPassedOverAndTold) {
  const std::string first = Record({.last = "Lee", .first = "Ann", .city = "Ames"});
  const std::string second = Record({.company = "Acme", .phone = "6175551234"});
  const std::string blank = Record({});
  const std::string list = "list." + GetParam();
  Export(first + blank + second, GetParam(), list);
  const RunResult run = Pvxin({"--report", list, kContacts});
  EXPECT_EQ(run.exit_status, kConverted);
  EXPECT_EQ(ReadFile(dir_ / kContacts), first + second);
  EXPECT_EQ(ContactNotes(run.errors, list), RoundTripNotes(first + second, GetParam()));
  // A card holds no address for the second contact, which is noted so.
  const std::string noted = GetParam() == "vcard" ? ", 1 noted" : "";
  EXPECT_TRUE(run.errors.ends_with(list + ": note: 1 contact that held nothing passed over\n" +
                                   list + ": 2 contacts, 0 marked" + noted + "\n"))
      << run.errors;
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, RoundTripTest, testing::ValuesIn(kFormats),
                         [](const auto& info) { return info.param; });

// Lists as other programs write them, each read into its records and told
// of, line by line, in the report.
struct ForeignCase {
  const char* name;
  std::string file;
  std::string bytes;
  std::vector<std::string> options;
  std::vector<Fields> records;
  std::string report;
};
void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }

class ForeignListTest : public ContactListsTest, public testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignListTest, EveryFieldIsReadAndTheReportTellsWhatWasMended) {
  const ForeignCase& c = GetParam();
  WriteFile(dir_ / c.file, c.bytes);
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"--report", c.file, kContacts});
  const RunResult run = Pvxin(args);
  EXPECT_EQ(run.exit_status, kConverted);
  std::string records;
  for (const Fields& fields : c.records) records += Record(fields);
  const std::string written = ReadFile(dir_ / kContacts);
  ASSERT_EQ(written.size(), records.size());
  for (std::size_t at = 0; at < records.size(); at += kRecordSize) {
    EXPECT_EQ(written.substr(at, kRecordSize), records.substr(at, kRecordSize))
        << "record " << at / kRecordSize + 1;
  }
  EXPECT_EQ(run.errors, c.report);
}

// Google's export: a mark, semicolons, a name in one and in two columns, a
// state's full name, a ZIP+4, an empty row.
const std::string kGoogleCsv =
    "\xEF\xBB\xBFName;Given Name;Family Name;Organization 1 - Name;Phone 1 - Value;"
    "Address 1 - Street;Address 1 - City;Address 1 - Region;Address 1 - Postal Code;Notes;"
    "Group Membership;E-mail 1 - Value\r\n"
    "Jos\xC3\xA9 Mu\xC3\xB1oz;Jos\xC3\xA9;Mu\xC3\xB1oz;Caf\xC3\xA9 Ol\xC3\xA9;+1 (617) 555-0101;"
    "\"12 Rue \"\"Paix\"\"; Apt 3\";Cambridge;Massachusetts;02139-4307;\"likes \"\"quotes\"\"\";"
    "* myContacts ::: Friends;jose@example.com\r\n"
    ";;;;;;;;;;;\r\n"
    "Zo\xC3\xAB van Dyke;;;;;1 A St;Ames;ia;50010;;;\r\n";

// Outlook's export in Windows-1252: quoted cells, a middle name, notes too long.
const std::string kOutlookCsv =
    "\"First Name\",\"Middle Name\",\"Last Name\",\"Company\",\"Business Street\","
    "\"Business City\",\"Business State\",\"Business Postal Code\",\"Business Phone\","
    "\"Notes\",\"Categories\"\r\n"
    "\"Ren\xE9"
    "e\",\"Marie\",\"L\xE9vesque\",\"Soci\xE9t\xE9 G\xE9n\xE9rale\",\"5 Elm St\","
    "\"Worcester\",\"MA\",\"01608\",\"(508) 555-0199\",\"pays \x80 10 a month; call before the "
    "first Monday of every month please today\",\"VIP\"\r\n";

// The record of kOutlookCsv's contact, its letters in code page 437.
const Fields kOutlookContact{
    .last = "L\x82vesque",
    .first =
        "Ren\x82"
        "e Marie",
    .company = "Soci\x82t\x82 G\x82n\x82rale",
    .notes = "pays ? 10 a month; call before the first Monday of every mon",
    .mail_list = "VIP",
    .phone = "5085550199",
    .street = "5 Elm St",
    .city = "Worcester",
    .state = "MA",
    .zip = "01608"};

// A sheet typed by hand: tabs, names in lower case, a column no part takes,
// a row of blanks, a row without an address.
const std::string kTypedSheet =
    "first\tlast\tstreet\tcity\tstate\tzip\tbirthday\n"
    "Ann\tLee\t1 Oak Rd\tJoliet\tIllinois\t60431\t1970-01-01\n"
    " \t \t\t\t\t\t\n"
    "Bo\tKim\t\t\t\t\t\n";

const std::string kVcards21 =
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\r\n"
    "FN:J\xC3\xBCrgen M\xC3\xBCller\r\n"
    "ORG;CHARSET=UTF-8:B\xC3\xA4"
    "ckerei\r\n"
    "TEL;WORK:617-555-0123\r\n"
    "TEL;HOME;PREF:(508) 555-0188\r\n"
    "ADR;HOME:;;1 Main St;Boston;MA;02134;\r\n"
    "ADR;WORK;PREF;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:;;12 Stra=DFe;Springfield;"
    "Illinois;62701-1234;\r\n"
    "NOTE;ENCODING=QUOTED-PRINTABLE:first line=0D=0Asecond =\r\n"
    "line\r\n"
    "EMAIL;INTERNET:jm@example.com\r\n"
    "END:VCARD\r\n"
    "\r\n"
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "N:Kim;Bo\r\n"
    "TEL:555-0100\r\n"
    "END:VCARD\r\n";

const std::string kVcards40 =
    "BEGIN:VCARD\r\n"
    "VERSION:4.0\r\n"
    "FN:Dr. Ada K. Lovelace\r\n"
    "N:Lovelace;Ada;K.;Dr.;\r\n"
    "ORG:Analytical Engines;R&D\r\n"
    "TEL;VALUE=uri;PREF=2:tel:+1-555-555-0100\r\n"
    "TEL;VALUE=uri;PREF=1:tel:+1-617-555-0199\r\n"
    "ADR;TYPE=home:;;9 Elm St;Salem;OR;97301;\r\n"
    "ADR;TYPE=work;PREF=1:;;10 Main St\\, Suite 5;Cambridge;Massachusetts;02139;\r\n"
    "NOTE:line one\\nline two\\, a\r\n"
    "  fold\r\n"
    "CATEGORIES:Friends,XMAS\r\n"
    "END:VCARD\r\n";

INSTANTIATE_TEST_SUITE_P(
    All, ForeignListTest,
    testing::Values(
        ForeignCase{"GoogleCsvWithSemicolonsAndAMark",
                    "contacts.csv",
                    kGoogleCsv,
                    {},
                    {{.last = "Mu\xA4oz",
                      .first = "Jos\x82",
                      .company = "Caf\x82 Ol\x82",
                      .notes = "likes \"quotes\"",
                      .mail_list = "* myContac",
                      .phone = "6175550101",
                      .street = "12 Rue \"Paix\"; Apt 3",
                      .city = "Cambridge",
                      .state = "MA",
                      .zip = "02139",
                      .zip4 = "4307"},
                     // Split at the last blank, as a label's name line is.
                     {.last = "Dyke",
                      .first = "Zo\x89 van",
                      .street = "1 A St",
                      .city = "Ames",
                      .state = "ia",
                      .zip = "50010"}},
                    "contacts.csv:2: note: record 1: MAIL_LIST cut from 24 to 10 bytes\n"
                    "contacts.csv: note: read as UTF-8 (7 letters)\n"
                    "contacts.csv: note: read no field from E-mail 1 - Value\n"
                    "contacts.csv: note: 1 contact that held nothing passed over\n"
                    "contacts.csv: 2 contacts, 0 marked, 1 noted\n"},
        ForeignCase{"OutlookCsvInWindows1252",
                    "contacts.csv",
                    kOutlookCsv,
                    // The recogniser tells a CSV table of a code page of one byte a letter.
                    {"--from-code=WINDOWS-1252"},
                    {kOutlookContact},
                    "contacts.csv:2: note: record 1: NOTES cut from 75 to 60 bytes\n"
                    "contacts.csv: note: 1 letter as \"?\" (\xE2\x82\xAC as ?)\n"
                    "contacts.csv: 1 contact, 0 marked, 1 noted\n"},
        // Without the character set, its letters inside words tell Windows-1252.
        ForeignCase{"OutlookCsvWithoutItsCharacterSet",
                    "contacts.csv",
                    kOutlookCsv,
                    {},
                    {kOutlookContact},
                    "contacts.csv:2: note: record 1: NOTES cut from 75 to 60 bytes\n"
                    "contacts.csv: note: read as Windows-1252: 6 bytes inside words are letters "
                    "there and not in code page 437, none the reverse; 1 letter as \"?\" "
                    "(\xE2\x82\xAC as ?)\n"
                    "contacts.csv: 1 contact, 0 marked, 1 noted\n"},
        ForeignCase{"HandTypedTabSeparatedSheet",
                    "contacts.tsv",
                    kTypedSheet,
                    {},
                    {{.last = "Lee",
                      .first = "Ann",
                      .street = "1 Oak Rd",
                      .city = "Joliet",
                      .state = "IL",
                      .zip = "60431"},
                     {.last = "Kim", .first = "Bo"}},
                    "contacts.tsv: note: read no field from birthday\n"
                    "contacts.tsv: note: 1 contact that held nothing passed over\n"
                    "contacts.tsv: 2 contacts, 0 marked\n"},
        ForeignCase{"Vcards21WithQuotedPrintableAndCharsets",
                    "contacts.vcf",
                    kVcards21,
                    {},
                    {{.last = "M\x81ller",
                      .first = "J\x81rgen",
                      .company = "B\x84"
                                 "ckerei",
                      .notes = "first line second line",
                      .phone = "5085550188",
                      .street = "12 Stra\xE1"
                                "e",
                      .city = "Springfield",
                      .state = "IL",
                      .zip = "62701",
                      .zip4 = "1234"},
                     {.last = "Kim", .first = "Bo", .phone = "555-0100"}},
                    "contacts.vcf:10: note: record 1: NOTES held a line end, written as a blank\n"
                    "contacts.vcf:15: note: record 2: the card holds no address\n"
                    "contacts.vcf: note: read as UTF-8 (3 letters)\n"
                    "contacts.vcf: note: read no field from EMAIL\n"
                    "contacts.vcf: 2 contacts, 0 marked, 2 noted\n"},
        ForeignCase{"Vcard40WithPreferences",
                    "contacts.vcf",
                    kVcards40,
                    {},
                    {{.last = "Lovelace",
                      .first = "Ada K.",
                      .company = "Analytical Engines",
                      .notes = "line one line two, a fold",
                      .mail_list = "Friends,XM",
                      .phone = "6175550199",
                      .street = "10 Main St, Suite 5",
                      .city = "Cambridge",
                      .state = "MA",
                      .zip = "02139"}},
                    "contacts.vcf:10: note: record 1: NOTES held a line end, written as a blank\n"
                    "contacts.vcf:12: note: record 1: MAIL_LIST cut from 12 to 10 bytes\n"
                    "contacts.vcf: 1 contact, 0 marked, 1 noted\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Inputs pvxin does not read, each refused before the contact file is
// touched: it stays as it was, and one that was not there is not made.
struct RefusalCase {
  const char* name;
  std::string file;
  std::string bytes;
  std::vector<std::string> options;
  int exit_status;
  std::string errors;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public ContactListsTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, TheContactFileIsLeftAsItWas) {
  const RefusalCase& c = GetParam();
  WriteFile(dir_ / c.file, c.bytes);
  const std::string old = Record({.last = "Old", .city = "Ames"});
  WriteFile(dir_ / kContacts, old);
  for (const std::string& contacts : {kContacts, kBackAgain}) {
    SCOPED_TRACE(contacts);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {c.file, contacts});
    const RunResult run = Pvxin(args);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(ReadFile(dir_ / kContacts), old);
    EXPECT_FALSE(fs::exists(dir_ / kBackAgain));
  }
}

const std::string kNotRead = ", not a label file or a contact list\n";

INSTANTIATE_TEST_SUITE_P(
    All, RefusalTest,
    testing::Values(
        RefusalCase{"ContactRecordFile",
                    "old.pvx",
                    Record({.last = "Lee", .city = "Ames"}) + Record({.last = "Kim"}),
                    {},
                    kNotContactFile,
                    "pvxin: old.pvx: is a contact record file" + kNotRead},
        RefusalCase{"Gzip",
                    "list.csv.gz",
                    std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\x03\x00", 12) +
                        std::string(8, '\0'),
                    {},
                    kNotContactFile,
                    "pvxin: list.csv.gz: is a gzip file" + kNotRead},
        RefusalCase{"Pdf",
                    "list.pdf",
                    "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< >>\nendobj\n",
                    {},
                    kNotContactFile,
                    "pvxin: list.pdf: is a PDF document" + kNotRead},
        RefusalCase{
            "ZipWithoutAWorkbook",
            "list.ods",
            StoredZip("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
            {},
            kNotContactFile,
            "pvxin: list.ods: is a ZIP archive (as XLSX, ODS and DOCX files are)" + kNotRead},
        RefusalCase{"CsvWithoutANameStreetOrCity",
                    "list.csv",
                    "Email,Birthday,Phone\r\na@b.example,1990-01-01,555-0100\r\n",
                    {"--from=csv"},
                    kNotContactFile,
                    "pvxin: list.csv: no column names a name, a street or a city; its columns: "
                    "Email, Birthday, Phone\n"},
        RefusalCase{"WorkbookThatIsNoZipArchive",
                    "list.xlsx",
                    kGoogleCsv,
                    {"--from=xlsx"},
                    kNotContactFile,
                    "pvxin: list.xlsx: no ZIP archive: it begins with no local file header\n"},
        RefusalCase{"UnknownKind",
                    "list.csv",
                    kGoogleCsv,
                    {"--from=bogus"},
                    kUsage,
                    "pvxin: --from=bogus: unknown kind; it is one of labels, csv, vcard, xlsx or "
                    "dbf\nTry 'pvxin --help' for more information.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A CSV whose header names no column of a name, a street or a city is no
// contact list to the recogniser: its lines are read as a label, which is
// marked, so the run says so.
TEST_F(ContactListsTest, CsvWithoutANameStreetOrCityIsReadAsALabelAndMarked) {
  WriteFile(dir_ / "list.csv", "Email,Birthday,Phone\r\na@b.example,1990-01-01,555-0100\r\n");
  const RunResult run = Pvxin({"list.csv", kContacts});
  EXPECT_EQ(run.exit_status, kConverted);
  EXPECT_EQ(ReadFile(dir_ / kContacts).size(), kRecordSize);
  EXPECT_EQ(run.errors, "pvxin: list.csv: 1 of 1 label marked (*2 1); --report names them\n");
}

// A list found malformed halfway is the fatal report: the records read
// before it are taken back.
TEST_F(ContactListsTest, CsvWithAQuoteThatNeverEndsTakesItsRecordsBack) {
  WriteFile(dir_ / "list.csv",
            "First Name,Last Name,City\r\nAnn,Lee,Ames\r\nBo,\"Kim,Peoria\r\nCy,Dee,Joliet\r\n");
  const std::string old = Record({.last = "Old", .city = "Ames"});
  WriteFile(dir_ / kContacts, old);
  const RunResult run = Pvxin({"--report", "list.csv", kContacts});
  EXPECT_EQ(run.exit_status, kFatal);
  EXPECT_EQ(run.errors,
            "pvxin: list.csv: line 3: a quoted field that never ends\n"
            "pvxin: contacts.pvx: 1 record taken back; the file is as it was\n");
  EXPECT_NE(run.output.find("Bad file name in module PVXIN"), std::string::npos) << run.output;
  EXPECT_EQ(ReadFile(dir_ / kContacts), old);
}

TEST_F(ContactListsTest, SheetThatTheWorkbookDoesNotHoldIsRefused) {
  Export(Record({.last = "Lee", .city = "Ames"}), "xlsx", "list.xlsx");
  const std::string old = Record({.last = "Old", .city = "Ames"});
  WriteFile(dir_ / kContacts, old);
  for (const std::string& contacts : {kContacts, kBackAgain}) {
    SCOPED_TRACE(contacts);
    const RunResult run = Pvxin({"--sheet=Other", "list.xlsx", contacts});
    EXPECT_EQ(run.exit_status, kNotContactFile);
    EXPECT_EQ(run.errors,
              "pvxin: list.xlsx: the workbook holds no sheet named Other; its sheets are Sheet1\n");
    EXPECT_EQ(ReadFile(dir_ / kContacts), old);
    EXPECT_FALSE(fs::exists(dir_ / kBackAgain));
  }
  // The sheet named is read.
  EXPECT_EQ(Pvxin({"--sheet=Sheet1", "list.xlsx", kContacts}).exit_status, kConverted);
  EXPECT_EQ(ReadFile(dir_ / kContacts), old + Record({.last = "Lee", .city = "Ames"}));
}

// --check reads the list, writes nothing and ends with 7 when it would note
// something; a run without --report counts the contacts noted.
TEST_F(ContactListsTest, CheckOfAListEndsWithSevenWhenSomethingIsNoted) {
  WriteFile(dir_ / "clean.csv", "First Name,Last Name,City,ZIP\r\nAnn,Lee,Ames,50010\r\n");
  WriteFile(dir_ / "noted.vcf", kVcards21);
  const std::set<std::string> files = Names(dir_.path());
  const struct {
    std::string list;
    int exit_status;
    std::string errors;
  } kCases[] = {
      {"clean.csv", kConverted, "clean.csv: 1 contact, 0 marked\n"},
      {"noted.vcf", kNoted,
       "noted.vcf:10: note: record 1: NOTES held a line end, written as a blank\n"
       "noted.vcf:15: note: record 2: the card holds no address\n"
       "noted.vcf: note: read as UTF-8 (3 letters)\n"
       "noted.vcf: note: read no field from EMAIL\n"
       "noted.vcf: 2 contacts, 0 marked, 2 noted\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.list);
    const RunResult run = Pvxin({"--check", c.list});
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(Names(dir_.path()), files);
  }
  const RunResult run = Pvxin({"noted.vcf", kContacts});
  EXPECT_EQ(run.exit_status, kConverted);
  EXPECT_EQ(run.errors, "pvxin: noted.vcf: 2 of 2 contacts noted; --report names them\n");
  EXPECT_EQ(ReadFile(dir_ / kContacts).size(), 2 * kRecordSize);
}

}  // namespace
}  // namespace pvx::e2e
