// What either program is given as its contact file, on one table of files:
// pvxin appending labels to it and pvxout converting it. Both tell a contact
// record file alike, so they take each file alike or refuse it alike, with
// the same words on standard error, before they touch it. What each does
// with a file it takes is its own: pvxin cuts an incomplete record at the
// end and appends to an empty file, pvxout refuses both.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace pvx::e2e {
namespace {

using namespace std::string_literals;

// The exit statuses that the programs' manual pages give.
constexpr int kPvxinAppended = 0;
constexpr int kPvxinNotContactFile = 6;
constexpr int kPvxoutConverted = 0;
constexpr int kPvxoutEmpty = 3;
constexpr int kPvxoutBadFormat = 5;

const std::string kContactFile = "contacts.pvx";
const std::string kTable = "out.dbf";
const std::string kNotContacts = ", not a contact record file";
const std::string kHoldsText = "holds text, not contact records";

const std::string kLabels =
    "Ann Lee\r\n1 Oak Rd\r\nJoliet IL 60431\r\n\r\n"
    "Bo Kim\r\nAcme\r\n2 Elm St\r\nPeoria IL 61602\r\n\r\n"
    "Cy Dee\r\n3 Ash Ct\r\nSpringfield IL 62701\r\n\r\n";

// Files that the programs themselves make, for the cases to start from.
struct MadeFiles {
  std::string records;  // kLabels' three records, as pvxin writes them
  std::string table;    // pvxout's dBASE table of them
  std::string csv;
  std::string vcards;
  std::string workbook;
  std::string program;  // pvxin itself
};

// The gzip file of no bytes: the header, an empty final block, CRC and length 0.
const std::string kGzipFile =
    std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\x03\x00", 12) + std::string(8, '\0');

// Two records as the contact program may keep them: any lead word, letters
// beyond ASCII, and the first bytes of the marks of other kinds of file.
std::string OddRecords() {
  std::string records;
  for (const std::string& start : {"PK\xC4\xB0zip"s, "\x1F\x8B\xE9t\xE9\x03\x83Lee"s}) {
    records += start + std::string(kRecordSize - start.size(), '\xDB');
  }
  return records;
}

// `bytes` with `byte` put at `at`.
std::string With(std::string bytes, std::size_t at, char byte) {
  bytes.at(at) = byte;
  return bytes;
}

struct KindCase {
  const char* name;
  std::string (*bytes)(const MadeFiles&);
  // The reason both give when they refuse it as no contact record file;
  // nothing when both take it as one.
  std::optional<std::string> refusal;
  // pvxout's status for a file that both take.
  int pvxout_status = kPvxoutConverted;
};
// Tests are listed by the case's name.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

// What a program made of the file: the reason it gave when it refused it as
// no contact record file, nothing when it took it as one; or, for any other
// end, its status and standard error, which match no case.
using Verdict = std::optional<std::string>;

// `errors` without the program's and the file's name and the line end, when
// they are one such line.
std::optional<std::string> Reason(const std::string& errors, const std::string& program) {
  const std::string prefix = program + ": " + kContactFile + ": ";
  if (!errors.starts_with(prefix) || !errors.ends_with('\n')) return std::nullopt;
  const std::string reason = errors.substr(prefix.size(), errors.size() - prefix.size() - 1);
  if (reason.find('\n') != std::string::npos) return std::nullopt;
  return reason;
}

std::string Unexpected(const RunResult& run) {
  return "status " + std::to_string(run.exit_status) + ": " + run.errors;
}

Verdict PvxinVerdict(const RunResult& run) {
  if (run.exit_status == kPvxinAppended && run.errors.empty()) return std::nullopt;
  const std::optional<std::string> reason = Reason(run.errors, "pvxin");
  if (run.exit_status == kPvxinNotContactFile && reason) return reason;
  return Unexpected(run);
}

Verdict PvxoutVerdict(const RunResult& run) {
  if (run.exit_status == kPvxoutConverted && run.errors.empty()) return std::nullopt;
  const std::optional<std::string> reason = Reason(run.errors, "pvxout");
  // Refusals of a contact record file's length are pvxout's own.
  if ((run.exit_status == kPvxoutEmpty && reason == "is empty") ||
      (run.exit_status == kPvxoutBadFormat && reason == "is no multiple of 218 bytes")) {
    return std::nullopt;
  }
  if (run.exit_status == kPvxoutBadFormat && reason) return reason;
  return Unexpected(run);
}

RunResult RunIn(const TempDir& dir, const std::string& program,
                const std::vector<std::string>& args) {
  return e2e::Run(program, args, {.cwd = dir.path(), .input = std::nullopt});
}

class ContactFileKindTest : public testing::TestWithParam<KindCase> {
 protected:
  static void SetUpTestSuite() {
    TempDir dir;
    WriteFile(dir / "labels.txt", kLabels);
    const RunResult pvxin = RunIn(dir, PVXIN_PATH, {"labels.txt", kContactFile});
    EXPECT_EQ(pvxin.exit_status, kPvxinAppended) << pvxin.errors;
    made_.records = ReadFile(dir / kContactFile);
    const auto convert = [&dir](const std::string& format, const std::string& name) {
      const RunResult run = RunIn(dir, PVXOUT_PATH, {"--format=" + format, kContactFile, name});
      EXPECT_EQ(run.exit_status, kPvxoutConverted) << format << ": " << run.errors;
      return ReadFile(dir / name);
    };
    made_.table = convert("dbf", "t.dbf");
    made_.csv = convert("csv", "t.csv");
    made_.vcards = convert("vcard", "t.vcf");
    made_.workbook = convert("xlsx", "t.xlsx");
    made_.program = ReadFile(PVXIN_PATH);
  }
  static MadeFiles made_;
};
MadeFiles ContactFileKindTest::made_;

TEST_P(ContactFileKindTest, BothProgramsTakeItOrBothRefuseItForTheSameReason) {
  const KindCase& c = GetParam();
  ASSERT_EQ(made_.records.size(), 3 * kRecordSize);
  ASSERT_EQ(made_.table.size(), kTableHeaderSize + 3 * kTableRecordSize);
  const std::string bytes = c.bytes(made_);
  TempDir appended;
  TempDir converted;
  WriteFile(appended / "labels.txt", kLabels);
  WriteFile(appended / kContactFile, bytes);
  WriteFile(converted / kContactFile, bytes);
  const RunResult pvxin = RunIn(appended, PVXIN_PATH, {"labels.txt", kContactFile});
  const RunResult pvxout = RunIn(converted, PVXOUT_PATH, {kContactFile, kTable});

  const Verdict by_pvxin = PvxinVerdict(pvxin);
  EXPECT_EQ(by_pvxin, PvxoutVerdict(pvxout));
  EXPECT_EQ(by_pvxin, c.refusal);
  EXPECT_EQ(Names(appended.path()), (std::set<std::string>{"labels.txt", kContactFile}));
  EXPECT_EQ(ReadFile(converted / kContactFile), bytes);
  if (c.refusal) {
    EXPECT_EQ(ReadFile(appended / kContactFile), bytes);
    EXPECT_EQ(Names(converted.path()), std::set<std::string>{kContactFile});
    return;
  }
  // pvxin cuts an incomplete record at the end before it appends.
  const std::size_t whole_records = bytes.size() / kRecordSize;
  EXPECT_EQ(ReadFile(appended / kContactFile),
            bytes.substr(0, whole_records * kRecordSize) + made_.records);
  EXPECT_EQ(pvxout.exit_status, c.pvxout_status);
  if (c.pvxout_status == kPvxoutConverted) {
    EXPECT_EQ(ReadFile(converted / kTable).size(),
              kTableHeaderSize + whole_records * kTableRecordSize);
  } else {
    EXPECT_EQ(Names(converted.path()), std::set<std::string>{kContactFile});
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, ContactFileKindTest,
    testing::Values(
        KindCase{"ContactFile", [](const MadeFiles& m) { return m.records; }, std::nullopt},
        KindCase{"ContactFileWhoseRecordsHoldOddBytes",
                 [](const MadeFiles&) { return OddRecords(); }, std::nullopt},
        KindCase{"ContactFileWithATornTail",
                 [](const MadeFiles& m) { return m.records + m.records.substr(0, 100); },
                 std::nullopt, kPvxoutBadFormat},
        KindCase{"Empty", [](const MadeFiles&) { return ""s; }, std::nullopt, kPvxoutEmpty},
        // Records never hold a CR or LF: one in the first or last record, or
        // in the torn tail, is text.
        KindCase{"CrInTheFirstRecord", [](const MadeFiles& m) { return With(m.records, 40, '\r'); },
                 kHoldsText},
        KindCase{"LfInTheFirstRecord",
                 [](const MadeFiles& m) { return With(m.records, kRecordSize - 1, '\n'); },
                 kHoldsText},
        // 436 bytes, the second record holding a line end.
        KindCase{"LfInTheSecondAndLastRecord",
                 [](const MadeFiles& m) {
                   return With(m.records.substr(0, 2 * kRecordSize), kRecordSize + 30, '\n');
                 },
                 kHoldsText},
        KindCase{"CrInTheLastRecord",
                 [](const MadeFiles& m) { return With(m.records, 2 * kRecordSize + 100, '\r'); },
                 kHoldsText},
        KindCase{"LfInTheTornTail",
                 [](const MadeFiles& m) { return m.records + m.records.substr(0, 30) + "\n"; },
                 kHoldsText},
        KindCase{"LfInTheTornTailBehindTheOnlyRecord",
                 [](const MadeFiles& m) { return m.records.substr(0, kRecordSize) + "\0\0Lee\n"s; },
                 kHoldsText},
        // Neither program reads the records between the first and the last.
        KindCase{"LfInAMiddleRecord",
                 [](const MadeFiles& m) { return With(m.records, kRecordSize + 30, '\n'); },
                 std::nullopt},
        KindCase{"LabelFile", [](const MadeFiles&) { return kLabels; }, kHoldsText},
        KindCase{"ShortNoteWithoutALineEnd",
                 [](const MadeFiles&) { return "call Ann about the move"s; },
                 "is 23 bytes long, less than one contact record"},
        KindCase{"PvxoutTable", [](const MadeFiles& m) { return m.table; },
                 "is a dBASE table" + kNotContacts},
        // A table is told by its header, whatever its length.
        KindCase{"PvxoutTableWithRecordsAppended",
                 [](const MadeFiles& m) { return m.table + m.records; },
                 "is a dBASE table" + kNotContacts},
        KindCase{"PvxoutCsv", [](const MadeFiles& m) { return m.csv; },
                 "is a CSV table" + kNotContacts},
        KindCase{"PvxoutVcards", [](const MadeFiles& m) { return m.vcards; },
                 "is a vCard file" + kNotContacts},
        KindCase{"PvxoutWorkbook", [](const MadeFiles& m) { return m.workbook; },
                 "is a ZIP archive (as XLSX, ODS and DOCX files are)" + kNotContacts},
        KindCase{"Xlsx",
                 [](const MadeFiles& m) { return StoredZip("xl/worksheets/sheet1.xml", m.csv); },
                 "is a ZIP archive (as XLSX, ODS and DOCX files are)" + kNotContacts},
        KindCase{"Gzip", [](const MadeFiles&) { return kGzipFile; },
                 "is a gzip file" + kNotContacts},
        KindCase{"Pdf",
                 [](const MadeFiles& m) {
                   return "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"s + m.records.substr(15);
                 },
                 "is a PDF document" + kNotContacts},
        KindCase{"Program", [](const MadeFiles& m) { return m.program; },
                 "is a program (ELF)" + kNotContacts}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pvx::e2e
