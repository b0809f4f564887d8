// End-to-end tests of the real pvxout: its transcript, its answers from a
// pipe, and the files it leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e_support.h"

namespace pvx::e2e {
namespace {

const std::string kBanner =
    "\nParvenox\nFile Conversion Utility\nConverts .PVX files to .DBF files\n\n";
const std::string kQuestion = ".DBF File Already Exists.\n\nDelete it and continue? (Y/N)\n\n";
const std::string kOldTable = OldTable();

// A contact record: lead word, then the fields in their order and widths.
std::string Contact(const std::string& last, const std::string& phone, const std::string& notes) {
  const auto fit = [](std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
  };
  return std::string("\x07\x09", 2) + fit(last, 20) + fit("Ann", 20) + fit("Acme", 30) +
         fit(notes, 60) + fit("XMAS", 10) + fit(phone, 10) + fit("1 Main St", 35) +
         fit("Boston", 20) + "MA" + "02134" + "1234";
}

std::uint32_t Count(const std::string& table) {
  return static_cast<std::uint8_t>(table[4]) | static_cast<std::uint8_t>(table[5]) << 8 |
         static_cast<std::uint8_t>(table[6]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(table[7])) << 24;
}

// The header's year byte counts the years since 1900, as tm_year does.
std::string TodayStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {static_cast<char>(local.tm_year), static_cast<char>(local.tm_mon + 1),
          static_cast<char>(local.tm_mday)};
}

std::set<std::string> Entries(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename());
  }
  return names;
}

class PvxoutTest : public ::testing::Test {
 protected:
  RunResult Pvxout(const std::vector<std::string>& args,
                   std::optional<std::string> input = std::nullopt) {
    return e2e::Run(PVXOUT_PATH, args, {dir_.path(), std::move(input)});
  }
  TempDir dir_;
};

TEST_F(PvxoutTest, RedirectedRunPrintsTheScreenAtTheEndAndWritesTheTable) {
  WriteFile(dir_ / "IN.PVX", Contact("Smith", "6175551234", "first") +
                                 Contact("Jones", "", "second") + Contact("Brown", "", "third!"));
  const std::string before = TodayStamp();
  const RunResult run = Pvxout({"IN.PVX", "OUT.DBF"});
  const std::string after = TodayStamp();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, kBanner + "Processing Record number 3\nConversion Complete.\n");

  const std::string table = ReadFile(dir_ / "OUT.DBF");
  ASSERT_EQ(table.size(), 385u + 219u * 3u);
  EXPECT_EQ(table[0], '\x03');
  const std::string stamp = table.substr(1, 3);
  EXPECT_TRUE(stamp == before || stamp == after);  // the local date, also across midnight
  EXPECT_EQ(Count(table), 3u);
  const std::string first = table.substr(385, 219);
  EXPECT_EQ(first.substr(0, 6), " Smith");
  EXPECT_EQ(first.substr(71, 12), "617-555-1234");
  EXPECT_EQ(first.substr(149, 10), "XMAS      ");
  EXPECT_EQ(table.substr(table.size() - 60), "third!" + std::string(54, ' '));  // no 0x1A
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"IN.PVX", "OUT.DBF"}));
}

TEST_F(PvxoutTest, FirstByteOfAPipedInputAnswersTheQuestionAndNoByteIsNoAnswer) {
  WriteFile(dir_ / "IN.PVX", Contact("Smith", "", ""));
  const std::string kNoAnswer = "pvxout: OUT.DBF: no answer could be read; the table was kept\n";
  const struct {
    const char* name;
    std::optional<std::string> input;
    bool replaced;
    int exit_status;
    std::string errors;
  } kCases[] = {
      {"y", "y\n", true, 0, ""},
      {"Y", "Yes", true, 0, ""},
      {"n", "n\n", false, 0, "pvxout: OUT.DBF: kept\n"},
      {"y second", "ny", false, 0, "pvxout: OUT.DBF: kept\n"},
      // A cron job's pvxout that kept a stale table must not report success.
      {"empty pipe", "", false, 9, kNoAnswer},
      {"no input at all", std::nullopt, false, 9, kNoAnswer},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / "OUT.DBF", kOldTable);
    const RunResult run = Pvxout({"IN.PVX", "OUT.DBF"}, c.input);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.errors, c.errors);
    if (c.replaced) {
      EXPECT_EQ(run.output,
                kBanner + kQuestion + "Processing Record number 1\nConversion Complete.\n");
      EXPECT_EQ(ReadFile(dir_ / "OUT.DBF").size(), 385u + 219u);
    } else {
      EXPECT_EQ(run.output, kBanner + kQuestion);
      EXPECT_EQ(ReadFile(dir_ / "OUT.DBF"), kOldTable);
    }
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{"IN.PVX", "OUT.DBF"}));
  }
}

TEST_F(PvxoutTest, FileSizeLimitIsAFailedWriteOfExitSevenAndTheOldTableStays) {
  // pvxout is started with a file size limit and SIGXFSZ at its default
  // action, which would kill it halfway through the table.
  const std::string prlimit = "/usr/bin/prlimit";
  if (signal(SIGXFSZ, SIG_DFL) == SIG_ERR || !std::filesystem::exists(prlimit) ||
      e2e::Run(prlimit, {"--fsize=4096", PVXOUT_PATH, "--version"}, {dir_.path(), {}})
              .exit_status != 0) {
    GTEST_SKIP() << "cannot start pvxout with a file size limit (prlimit) here";
  }
  std::string contacts;
  for (int i = 0; i < 100; ++i) contacts += Contact("Smith", "", "");
  WriteFile(dir_ / "IN.PVX", contacts);
  WriteFile(dir_ / "OUT.DBF", kOldTable);
  const RunResult run =
      e2e::Run(prlimit, {"--fsize=4096", PVXOUT_PATH, "IN.PVX", "OUT.DBF"}, {dir_.path(), "y"});

  EXPECT_EQ(run.exit_status, 7);
  EXPECT_EQ(run.output, kBanner + kQuestion +
                            "Processing Record number 100Error Detected Writing DBF File.\n\n");
  EXPECT_EQ(ReadFile(dir_ / "OUT.DBF"), kOldTable);
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"IN.PVX", "OUT.DBF"}));
}

TEST_F(PvxoutTest, WorkbookReplacesOnlyAWorkbookAndAfterTheAnswer) {
  WriteFile(dir_ / "IN.PVX", Contact("Smith", "", ""));
  ASSERT_EQ(Pvxout({"--format=xlsx", "IN.PVX", "OUT.XLSX"}).exit_status, 0);
  const std::string workbook = ReadFile(dir_ / "OUT.XLSX");
  ASSERT_TRUE(workbook.starts_with("PK\3\4"));
  WriteFile(dir_ / "IN.PVX", Contact("Jones", "", ""));
  const RunResult replaced = Pvxout({"--format=xlsx", "IN.PVX", "OUT.XLSX"}, "y");
  EXPECT_EQ(replaced.exit_status, 0);
  EXPECT_EQ(replaced.output,
            "\nParvenox\nFile Conversion Utility\nConverts .PVX files to .XLSX files\n\n"
            ".XLSX File Already Exists.\n\nDelete it and continue? (Y/N)\n\n"
            "Processing Record number 1\nConversion Complete.\n");
  EXPECT_NE(ReadFile(dir_ / "OUT.XLSX"), workbook);

  // A table, and a ZIP archive that is no workbook, under the name are kept unasked.
  WriteFile(dir_ / "OUT.XLSX", kOldTable);
  const RunResult table_kept = Pvxout({"--format=xlsx", "IN.PVX", "OUT.XLSX"}, "y");
  EXPECT_EQ(table_kept.exit_status, 4);
  EXPECT_EQ(table_kept.errors, "pvxout: OUT.XLSX: is not an xlsx workbook\n");
  EXPECT_EQ(ReadFile(dir_ / "OUT.XLSX"), kOldTable);
  ASSERT_EQ(Pvxout({"--format=xlsx", "IN.PVX", "NEW"}).exit_status, 0);
  const RunResult dbf_over_workbook = Pvxout({"IN.PVX", "NEW"}, "y");
  EXPECT_EQ(dbf_over_workbook.exit_status, 4);
  EXPECT_EQ(dbf_over_workbook.errors, "pvxout: NEW: is not a dBASE table\n");
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"IN.PVX", "OUT.XLSX", "NEW"}));
}

TEST_F(PvxoutTest, LabelSheetsReplaceOnlyAPdfAndCountTheLabelsCut) {
  WriteFile(dir_ / "IN.PVX", Contact("Smith", "", "") + Contact("Jones", "", std::string(60, 'W')));
  const RunResult written = Pvxout({"IN.PVX", "OUT.PDF"});
  EXPECT_EQ(written.exit_status, 0);
  // Notes of 60 wide letters are too long for a label even at the smallest size.
  EXPECT_EQ(written.errors, "pvxout: 1 label had a line cut to fit\n");
  EXPECT_EQ(written.output,
            "\nParvenox\nFile Conversion Utility\nConverts .PVX files to .PDF files\n\n"
            "Processing Record number 2\nConversion Complete.\n");
  const std::string sheets = ReadFile(dir_ / "OUT.PDF");
  ASSERT_TRUE(sheets.starts_with("%PDF-"));
  WriteFile(dir_ / "IN.PVX", Contact("Smith", "", ""));
  const RunResult replaced = Pvxout({"--yes", "IN.PVX", "OUT.PDF"});
  EXPECT_EQ(replaced.exit_status, 0);
  EXPECT_EQ(replaced.errors, "");
  EXPECT_NE(ReadFile(dir_ / "OUT.PDF"), sheets);

  // A table, and text that begins as a PDF's header but is none, are kept unasked.
  for (const std::string& other : {kOldTable, std::string("%PDF- is how a PDF begins")}) {
    WriteFile(dir_ / "OUT.PDF", other);
    const RunResult kept = Pvxout({"IN.PVX", "OUT.PDF"}, "y");
    EXPECT_EQ(kept.exit_status, 4);
    EXPECT_EQ(kept.errors, "pvxout: OUT.PDF: is not a PDF document\n");
    EXPECT_EQ(ReadFile(dir_ / "OUT.PDF"), other);
  }
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"IN.PVX", "OUT.PDF"}));
}

// Without its font, fontconfig would set the labels in another: the run is refused before
// any file is made.
TEST_F(PvxoutTest, LabelSheetsWithoutTheirFontAreRefused) {
  WriteFile(dir_ / "IN.PVX", Contact("Smith", "", ""));
  WriteFile(dir_ / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  const RunResult run = e2e::Run(
      "/usr/bin/env",
      {"FONTCONFIG_FILE=" + (dir_ / "fonts.conf").string(), PVXOUT_PATH, "IN.PVX", "OUT.pdf"},
      {dir_.path(), std::nullopt});
  EXPECT_EQ(run.exit_status, 4);
  EXPECT_EQ(run.errors,
            "pvxout: OUT.pdf: needs the font DejaVu Sans, which is not installed (apt-get install "
            "fonts-dejavu-core)\n");
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"IN.PVX", "fonts.conf"}));
}

// The banner of a run that writes the files the console's texts call `tag` ("CSV").
std::string BannerOf(const std::string& tag) {
  return "\nParvenox\nFile Conversion Utility\nConverts .PVX files to ." + tag + " files\n\n";
}

TEST_F(PvxoutTest, FormatComesFromOutsNameUnlessFormatNamesIt) {
  WriteFile(dir_ / "IN.PVX", Contact("Smith", "", ""));
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string tag;    // as the console names the format written
    std::string start;  // the file's first bytes
  } kCases[] = {
      {{}, "t.dbf", "DBF", "\x03"},
      {{}, "t.csv", "CSV", "LAST_NAME,"},
      {{}, "T.CSV", "CSV", "LAST_NAME,"},
      {{}, "t.vcf", "VCF", "BEGIN:VCARD"},
      {{}, "t.VCard", "VCF", "BEGIN:VCARD"},
      {{}, "t.xlsx", "XLSX", "PK\3\4"},
      {{}, "T.XLSX", "XLSX", "PK\3\4"},
      {{}, "t.pdf", "PDF", "%PDF-"},
      {{"--sheet=l7160"}, "t.PDF", "PDF", "%PDF-"},
      // A name of none of the endings is a table, as it always was.
      {{}, "t", "DBF", "\x03"},
      {{}, "t.txt", "DBF", "\x03"},
      {{}, "t.csv.bak", "DBF", "\x03"},
      {{"-f", "csv"}, "plain", "CSV", "LAST_NAME,"},
      {{"-fXLSX"}, "book", "XLSX", "PK\3\4"},
      {{"--format=VCF"}, "cards.vcard", "VCF", "BEGIN:VCARD"},
      {{"--format", "Csv"}, "list.CSV", "CSV", "LAST_NAME,"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.out);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"IN.PVX", c.out});
    const RunResult run = Pvxout(args);
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, BannerOf(c.tag) + "Processing Record number 1\nConversion Complete.\n");
    EXPECT_TRUE(ReadFile(dir_ / c.out).starts_with(c.start));
    std::filesystem::remove(dir_ / c.out);
  }
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"IN.PVX"}));
}

TEST_F(PvxoutTest, FormatThatOutsNameContradictsIsRefusedBeforeAnyFileIsOpened) {
  WriteFile(dir_ / "IN.PVX", Contact("Smith", "", ""));
  WriteFile(dir_ / "old.csv", "LAST_NAME\r\nSmith\r\n");
  const struct {
    std::vector<std::string> args;
    std::string errors;
  } kCases[] = {
      {{"--format=xlsx", "IN.PVX", "new.csv"},
       "pvxout: new.csv: its name is that of a CSV table, but --format=xlsx writes an xlsx "
       "workbook\n"},
      {{"-f", "dbf", "IN.PVX", "new.VCF"},
       "pvxout: new.VCF: its name is that of a vCard file, but --format=dbf writes a dBASE "
       "table\n"},
      {{"IN.PVX", "new.xlsx", "--format=vcard"},
       "pvxout: new.xlsx: its name is that of an xlsx workbook, but --format=vcard writes a "
       "vCard file\n"},
      {{"--yes", "-fdbf", "IN.PVX", "old.csv"},
       "pvxout: old.csv: its name is that of a CSV table, but --format=dbf writes a dBASE "
       "table\n"},
      // Even a contact file that is not there is not looked at.
      {{"-f", "csv", "MISSING.PVX", "new.dbf"},
       "pvxout: new.dbf: its name is that of a dBASE table, but --format=csv writes a CSV "
       "table\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args.back());
    const RunResult run = Pvxout(c.args, "y");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.errors, c.errors + "Try 'pvxout --help' for more information.\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{"IN.PVX", "old.csv"}));
    EXPECT_EQ(ReadFile(dir_ / "old.csv"), "LAST_NAME\r\nSmith\r\n");
  }
}

TEST_F(PvxoutTest, TextsNameTheFormatWrittenAndATablesStayAsTheyWere) {
  WriteFile(dir_ / "IN.PVX", Contact("Smith", "", ""));
  for (const auto& [out, tag] : {std::pair<std::string, std::string>{"t.dbf", "DBF"},
                                 {"t.csv", "CSV"},
                                 {"t.vcf", "VCF"},
                                 {"t.xlsx", "XLSX"},
                                 {"t.pdf", "PDF"}}) {
    SCOPED_TRACE(out);
    ASSERT_EQ(Pvxout({"IN.PVX", out}).exit_status, 0);
    const RunResult asked = Pvxout({"IN.PVX", out}, "n");
    EXPECT_EQ(asked.exit_status, 0);
    EXPECT_EQ(asked.output, BannerOf(tag) + "." + tag +
                                " File Already Exists.\n\nDelete it and continue? (Y/N)\n\n");
    EXPECT_EQ(asked.errors, "pvxout: " + out + ": kept\n");
    std::filesystem::permissions(dir_ / out, std::filesystem::perms::owner_read);
    const RunResult kept = Pvxout({"--yes", "IN.PVX", out});
    EXPECT_EQ(kept.exit_status, 4);
    EXPECT_EQ(kept.output, BannerOf(tag) + "Unable to Open New " + tag + " File.\n\n");
    EXPECT_EQ(kept.errors, "pvxout: " + out + ": is write-protected\n");
    const RunResult same = Pvxout({"IN.PVX", "IN.PVX", "-f", tag});
    EXPECT_EQ(same.exit_status, 8);
    EXPECT_EQ(same.output, BannerOf(tag) + "PVX File and " + tag + " File must be different.\n\n");
  }
  EXPECT_EQ(kBanner, BannerOf("DBF"));
}

TEST_F(PvxoutTest, FolderThatCannotBeWrittenIsNamed) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
  WriteFile(dir_ / "IN.PVX", Contact("Smith", "", ""));
  std::filesystem::create_directory(dir_ / "RO");
  WriteFile(dir_ / "RO" / "out.dbf", kOldTable);
  std::filesystem::permissions(
      dir_ / "RO", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const RunResult run = Pvxout({"--yes", "IN.PVX", "RO/out.dbf"});
  std::filesystem::permissions(dir_ / "RO", std::filesystem::perms::owner_all);
  EXPECT_EQ(run.exit_status, 4);
  EXPECT_EQ(run.output, kBanner + "Unable to Open New DBF File.\n\n");
  EXPECT_EQ(run.errors, "pvxout: RO: Permission denied\n");
  EXPECT_EQ(ReadFile(dir_ / "RO" / "out.dbf"), kOldTable);
  EXPECT_EQ(Names(dir_ / "RO"), (std::set<std::string>{"out.dbf"}));
}

TEST_F(PvxoutTest, MoreThan65535RecordsAreNumberedAndCountedInFull) {
  WriteFile(dir_ / "IN.PVX", std::string(218 * 70000, ' '));
  const RunResult run = Pvxout({"IN.PVX", "OUT.DBF"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, kBanner + "Processing Record number 70000\nConversion Complete.\n");
  const std::string table = ReadFile(dir_ / "OUT.DBF");
  EXPECT_EQ(table.size(), 385u + 219u * 70000u);
  EXPECT_EQ(Count(table), 70000u);
}

TEST_F(PvxoutTest, HardLinkToTheInputIsRefusedAsTheSameFile) {
  WriteFile(dir_ / "IN.PVX", Contact("Smith", "", ""));
  std::filesystem::create_hard_link(dir_ / "IN.PVX", dir_ / "OUT.DBF");
  const RunResult run = Pvxout({"IN.PVX", "OUT.DBF"}, "y");
  EXPECT_EQ(run.exit_status, 8);
  EXPECT_EQ(run.output, kBanner + "PVX File and DBF File must be different.\n\n");
  EXPECT_EQ(ReadFile(dir_ / "IN.PVX"), Contact("Smith", "", ""));
}

// Records on standard input: a real pipe from the shell, more than the pipe,
// the read ahead and the conversion's buffers hold at once.
class PvxoutStreamTest : public PvxoutTest {
 protected:
  void SetUp() override {
    for (int i = 0; i < 1500; ++i) records_ += Contact("Smith" + std::to_string(i), "", "");
    WriteFile(dir_ / "IN.PVX", records_);
  }
  RunResult Shell(const std::string& command) {
    return e2e::Run("/bin/bash", {"-c", "PVXOUT='" PVXOUT_PATH "'; " + command},
                    {dir_.path(), std::nullopt});
  }
  std::string records_;
};

TEST_F(PvxoutStreamTest, RecordsFromAPipeGiveTheTableOfTheFile) {
  const RunResult from_file = Pvxout({"IN.PVX", "FILE.DBF"});
  ASSERT_EQ(from_file.exit_status, 0);
  const RunResult from_pipe = Shell("cat IN.PVX | $PVXOUT - PIPE.DBF");
  EXPECT_EQ(from_pipe.exit_status, 0);
  EXPECT_EQ(from_pipe.output, from_file.output);
  EXPECT_EQ(from_pipe.errors, "");
  const std::string table = ReadFile(dir_ / "PIPE.DBF");
  EXPECT_EQ(Count(table), 1500u);
  // The same bytes, the day of the run aside (the two runs may straddle midnight).
  const std::string file_table = ReadFile(dir_ / "FILE.DBF");
  ASSERT_EQ(table.size(), file_table.size());
  EXPECT_EQ(table.substr(0, 1) + table.substr(4), file_table.substr(0, 1) + file_table.substr(4));
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"IN.PVX", "FILE.DBF", "PIPE.DBF"}));
}

TEST_F(PvxoutStreamTest, RecordsFromAPipeGiveTheTextFormatsOfTheFile) {
  for (const std::string format : {"csv", "vcard"}) {
    SCOPED_TRACE(format);
    const RunResult from_file = Pvxout({"--format=" + format, "IN.PVX", "FILE." + format});
    ASSERT_EQ(from_file.exit_status, 0);
    const RunResult from_pipe =
        Shell("cat IN.PVX | $PVXOUT --format=" + format + " - PIPE." + format);
    EXPECT_EQ(from_pipe.exit_status, 0);
    EXPECT_EQ(from_pipe.output, from_file.output);
    EXPECT_EQ(from_pipe.errors, "");
    // No header to set once the stream has ended: every byte is the file's.
    EXPECT_EQ(ReadFile(dir_ / ("PIPE." + format)), ReadFile(dir_ / ("FILE." + format)));
    // On one CPU the records are made into text on the run's own thread, on
    // more in chunks on workers: the same bytes, from a file and from a pipe,
    // into a file and onto standard output.
    for (const std::string input : {"IN.PVX", "- <IN.PVX"}) {
      for (const std::string& output : {"ONE." + format, "- >ONE." + format}) {
        SCOPED_TRACE(input + " to " + output);
        const RunResult one_cpu =
            Shell("taskset -c 0 $PVXOUT --format=" + format + " " + input + " " + output);
        EXPECT_EQ(one_cpu.exit_status, 0);
        EXPECT_EQ(ReadFile(dir_ / ("ONE." + format)), ReadFile(dir_ / ("FILE." + format)));
        std::filesystem::remove(dir_ / ("ONE." + format));
      }
    }
  }
}

TEST_F(PvxoutStreamTest, EveryFormatGoesToStandardOutputAndTheRunToStandardError) {
  ASSERT_EQ(Shell("mkdir SPOOL").exit_status, 0);
  for (const std::string format : {"dbf", "csv", "vcard", "xlsx", "pdf"}) {
    SCOPED_TRACE(format);
    const RunResult from_file = Pvxout({"--format=" + format, "IN.PVX", "FILE." + format});
    ASSERT_EQ(from_file.exit_status, 0);
    // From a file, and from a stream, whose table is spooled for its record count.
    for (const std::string input : {"IN.PVX", "- <IN.PVX"}) {
      SCOPED_TRACE(input);
      const RunResult piped = Shell("TMPDIR=$PWD/SPOOL $PVXOUT --format=" + format + " " + input +
                                    " - | cat >PIPED." + format);
      EXPECT_EQ(piped.exit_status, 0);
      EXPECT_EQ(piped.output, "");
      EXPECT_EQ(piped.errors, from_file.output);
      const std::string written = ReadFile(dir_ / ("PIPED." + format));
      const std::string file = ReadFile(dir_ / ("FILE." + format));
      if (format == "dbf") {
        ASSERT_EQ(written.size(), file.size());
        EXPECT_EQ(written.substr(0, 1) + written.substr(4), file.substr(0, 1) + file.substr(4));
      } else {
        EXPECT_EQ(written, file);
      }
      EXPECT_TRUE(std::filesystem::is_empty(dir_ / "SPOOL"));
    }
  }
}

TEST_F(PvxoutStreamTest, NamesOfStandardOutputAreStandardOutput) {
  const RunResult from_file = Pvxout({"--format=csv", "IN.PVX", "FILE.csv"});
  ASSERT_EQ(from_file.exit_status, 0);
  for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    // Into a pipe, which no name can be made beside, and into a file, which is not replaced
    // in a rename but written through the descriptor as it is.
    const RunResult piped = Shell("$PVXOUT -f csv IN.PVX " + name + " | cat >PIPED.csv");
    EXPECT_EQ(piped.exit_status, 0);
    EXPECT_EQ(piped.errors, from_file.output);
    EXPECT_EQ(ReadFile(dir_ / "PIPED.csv"), ReadFile(dir_ / "FILE.csv"));
    const RunResult redirected = Shell("$PVXOUT -f csv IN.PVX " + name + " >>APPENDED.csv");
    EXPECT_EQ(redirected.exit_status, 0);
    EXPECT_EQ(redirected.errors, from_file.output);
  }
  EXPECT_EQ(
      ReadFile(dir_ / "APPENDED.csv"),
      ReadFile(dir_ / "FILE.csv") + ReadFile(dir_ / "FILE.csv") + ReadFile(dir_ / "FILE.csv"));
  EXPECT_EQ(Entries(dir_),
            (std::set<std::string>{"IN.PVX", "FILE.csv", "PIPED.csv", "APPENDED.csv"}));
}

TEST_F(PvxoutStreamTest, FailedWriteToStandardOutputIsStatusTenAndLeavesNoSpool) {
  ASSERT_EQ(Shell("mkdir SPOOL").exit_status, 0);
  // Written as it goes, and spooled first.
  for (const auto& [format, tag] :
       {std::pair<std::string, std::string>{"csv", "CSV"}, {"xlsx", "XLSX"}}) {
    SCOPED_TRACE(format);
    const RunResult run =
        Shell("TMPDIR=$PWD/SPOOL $PVXOUT --format=" + format + " IN.PVX - >/dev/full");
    EXPECT_EQ(run.exit_status, 10);
    EXPECT_TRUE(run.errors.ends_with("Error Detected Writing " + tag +
                                     " File.\n\n"
                                     "pvxout: write error: No space left on device\n"))
        << run.errors;
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "SPOOL"));
  }
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"IN.PVX", "SPOOL"}));
}

// How SIGPIPE stands as pvxout starts.
enum class BrokenPipeSignal { kDefault, kIgnored, kBlocked };

struct ClosedPipeCase {
  const char* name;
  std::string format;
  std::string tag;    // as the console names the format written
  std::string input;  // the records' name, and their redirection
  BrokenPipeSignal signal;
  bool quiet = false;  // --quiet: no banner, no row to end
};

void PrintTo(const ClosedPipeCase& c, std::ostream* os) { *os << c.name; }

class ClosedPipeTest : public PvxoutStreamTest,
                       public ::testing::WithParamInterface<ClosedPipeCase> {};

TEST_P(ClosedPipeTest, EndsQuietlyBySigpipeAndLeavesNoSpool) {
  const ClosedPipeCase& c = GetParam();
  ASSERT_EQ(Shell("mkdir SPOOL").exit_status, 0);
  // A pipe whose reader has gone before the first write, as `| head -3` leaves it.
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  ::close(pipe_ends[0]);
  const std::string ignore = c.signal == BrokenPipeSignal::kIgnored ? "trap '' PIPE; " : "";
  sigset_t broken_pipe;
  sigset_t earlier_mask;
  sigemptyset(&broken_pipe);
  sigaddset(&broken_pipe, SIGPIPE);
  // The program inherits the mask of the thread that starts it.
  if (c.signal == BrokenPipeSignal::kBlocked) {
    pthread_sigmask(SIG_BLOCK, &broken_pipe, &earlier_mask);
  }
  const RunResult run =
      e2e::Run("/bin/sh",
               {"-c",
                ignore + "TMPDIR=$PWD/SPOOL exec \"$0\" --format=" + c.format +
                    (c.quiet ? " --quiet " : " ") + c.input + " -",
                PVXOUT_PATH},
               {.cwd = dir_.path(), .input = std::nullopt, .output_fd = pipe_ends[1]});
  if (c.signal == BrokenPipeSignal::kBlocked) pthread_sigmask(SIG_SETMASK, &earlier_mask, nullptr);
  ::close(pipe_ends[1]);
  if (c.signal == BrokenPipeSignal::kDefault) {
    EXPECT_EQ(run.signal, SIGPIPE);
  } else {
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 141);
  }
  // The run as far as it went, its row ended, and no failure told.
  if (c.quiet) {
    EXPECT_EQ(run.errors, "");
  } else {
    EXPECT_TRUE(run.errors.starts_with(BannerOf(c.tag) + "Processing Record number "))
        << run.errors;
    EXPECT_TRUE(run.errors.ends_with("\n")) << run.errors;
    EXPECT_EQ(run.errors.find("pvxout:"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("Error"), std::string::npos) << run.errors;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "SPOOL"));
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"IN.PVX", "SPOOL"}));
}

INSTANTIATE_TEST_SUITE_P(
    AllFormsOfOutput, ClosedPipeTest,
    ::testing::Values(
        ClosedPipeCase{"CsvAsItGoes", "csv", "CSV", "IN.PVX", BrokenPipeSignal::kDefault},
        ClosedPipeCase{"VcardAsItGoes", "vcard", "VCF", "IN.PVX", BrokenPipeSignal::kDefault},
        ClosedPipeCase{"DbfAsItGoes", "dbf", "DBF", "IN.PVX", BrokenPipeSignal::kDefault},
        ClosedPipeCase{"WorkbookSpooled", "xlsx", "XLSX", "IN.PVX", BrokenPipeSignal::kDefault},
        ClosedPipeCase{"DbfFromAStreamSpooled", "dbf", "DBF", "- <IN.PVX",
                       BrokenPipeSignal::kDefault},
        ClosedPipeCase{"CsvQuiet", "csv", "CSV", "IN.PVX", BrokenPipeSignal::kDefault, true},
        ClosedPipeCase{"WorkbookQuiet", "xlsx", "XLSX", "IN.PVX", BrokenPipeSignal::kDefault, true},
        ClosedPipeCase{"CsvSignalIgnored", "csv", "CSV", "IN.PVX", BrokenPipeSignal::kIgnored},
        ClosedPipeCase{"WorkbookSignalIgnored", "xlsx", "XLSX", "IN.PVX",
                       BrokenPipeSignal::kIgnored},
        ClosedPipeCase{"CsvSignalBlocked", "csv", "CSV", "IN.PVX", BrokenPipeSignal::kBlocked},
        ClosedPipeCase{"DbfFromAStreamSignalBlocked", "dbf", "DBF", "- <IN.PVX",
                       BrokenPipeSignal::kBlocked}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PvxoutStreamTest, StandardOutputAppendedToTheContactFileIsTheSameFile) {
  const RunResult run = Shell("$PVXOUT IN.PVX - >>IN.PVX");
  EXPECT_EQ(run.exit_status, 8);
  EXPECT_EQ(run.errors, kBanner + "PVX File and DBF File must be different.\n\n" +
                            "pvxout: -: is the same file as the contact record file\n");
  EXPECT_EQ(ReadFile(dir_ / "IN.PVX"), records_);
}

TEST_F(PvxoutStreamTest, PipeThatEndsInsideARecordIsExitFiveAndLeavesNoTable) {
  const RunResult run =
      Shell("head -c " + std::to_string(1000 * 218 + 100) + " IN.PVX | $PVXOUT - OUT.DBF");
  EXPECT_EQ(run.exit_status, 5);
  EXPECT_EQ(run.output,
            kBanner + "Processing Record number 1000PVX File has incorrect format.\n\n");
  EXPECT_EQ(run.errors, "pvxout: -: is no multiple of 218 bytes\n");
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"IN.PVX"}));
}

TEST_F(PvxoutStreamTest, RecordsOnStandardInputAreNoAnswerToTheQuestion) {
  // Records of 'y' only: any byte of them taken as the answer would replace the table.
  WriteFile(dir_ / "IN.PVX", std::string(records_.size(), 'y'));
  WriteFile(dir_ / "OUT.DBF", kOldTable);
  const RunResult run = Shell("cat IN.PVX | $PVXOUT - OUT.DBF");
  // No terminal to answer: no answer, which the status tells.
  EXPECT_EQ(run.exit_status, 9);
  EXPECT_EQ(run.output, kBanner + kQuestion);
  EXPECT_EQ(run.errors, "pvxout: OUT.DBF: no answer could be read; the table was kept\n");
  EXPECT_EQ(ReadFile(dir_ / "OUT.DBF"), kOldTable);
}

TEST_F(PvxoutTest, MissingArgumentsPrintTheUsageWithExitOne) {
  const RunResult run = Pvxout({"IN.PVX"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, kBanner + "PVXOUT [PVX file name] [.DBF File name]\n\n");
  EXPECT_TRUE(Entries(dir_).empty());
}

}  // namespace
}  // namespace pvx::e2e
