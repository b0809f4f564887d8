#include "formats/file_kind.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/contact_record.h"
#include "common/recording_files.h"
#include "formats/csv/csv_table.h"

namespace pvx {
namespace {

using namespace std::string_literals;

FileKind KindOf(const std::string& bytes) {
  const std::span<const std::uint8_t> all(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          bytes.size());
  return RecogniseFile(all.first(std::min(all.size(), kRecognisedPrefixSize)), bytes.size());
}

// `records` records of blanks behind a lead word of 0, as pvxin writes them.
std::string Records(std::size_t records) {
  std::string one = std::string(kLeadWordWidth, '\0') + std::string(kRecordSize - 2, ' ');
  std::string all;
  for (std::size_t i = 0; i < records; ++i) all += one;
  return all;
}

// `bytes` put over the start of `records` records.
std::string Over(std::string bytes, std::size_t records = 1) {
  std::string file = Records(records);
  return file.replace(0, bytes.size(), bytes);
}

TEST(RecogniseFileTest, FilesOfOtherKindsAreToldByTheirFirstBytes) {
  const struct {
    const char* name;
    std::string bytes;
    FileKind kind;
  } kCases[] = {
      {"nothing", "", FileKind::kEmpty},
      {"records", Records(3), FileKind::kContactRecords},
      {"records and a torn tail", Records(3) + "\0\0Lee"s, FileKind::kContactRecords},
      {"an incomplete record alone", Records(1).substr(0, 100), FileKind::kShortRecord},
      {"a short note without a line end", "call Ann about the move", FileKind::kShortRecord},
      {"one byte", "x", FileKind::kShortRecord},
      {"a label file", "Ann Lee\r\n1 Oak Rd\r\nJoliet IL 60431\r\n\r\n", FileKind::kText},
      {"text of LF lines", "milk\nbread\n", FileKind::kText},
      // Only the first record is looked at.
      {"a line end past the first record", Records(1) + "Lee\r\n", FileKind::kContactRecords},
      {"a line end in the first record", Over("\0\0Lee\n"s, 2), FileKind::kText},
      {"our CSV table", CsvColumnNames() + "\r\nLee,Ann\r\n", FileKind::kCsvTable},
      {"our CSV table with LF line ends", CsvColumnNames() + "\n", FileKind::kCsvTable},
      {"another program's CSV of contacts",
       "First Name;Last Name;Street;City\r\nAnn;Lee;1 Oak Rd;Joliet\r\n", FileKind::kCsvContacts},
      // A header row may run past the first record, but not end on a lead word.
      {"a CSV header row longer than a record",
       "Name," + std::string(300, 'x') + ",Street,City\r\n", FileKind::kCsvContacts},
      {"a CSV header row that ends on the second record's lead word",
       "Name,Street,City," + std::string(kRecordSize - 17, 'x') + "\r\n",
       FileKind::kContactRecords},
      {"a label whose name line holds a comma", "Lee, Ann\r\n1 Oak Rd\r\nJoliet IL 60431\r\n",
       FileKind::kText},
      {"vCards", "BEGIN:VCARD\r\nVERSION:3.0\r\n", FileKind::kVcards},
      {"an XLSX (a ZIP archive)", "PK\x03\x04\x14\x00\x06\x00"s + std::string(300, 'z'),
       FileKind::kZip},
      {"an empty ZIP archive", "PK\x05\x06"s + std::string(18, '\0'), FileKind::kZip},
      {"an XLS", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s + std::string(500, '\0'),
       FileKind::kOfficeCompound},
      {"a gzip file", "\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03"s + std::string(208, 'g'),
       FileKind::kGzip},
      {"an xz file",
       "\xFD"
       "7zXZ\x00\x00\x04"s,
       FileKind::kXz},
      {"a 7-Zip archive", "7z\xBC\xAF\x27\x1C\x00\x04"s, FileKind::kSevenZip},
      {"a PDF document", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"s, FileKind::kPdf},
      {"a PNG image", "\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR"s, FileKind::kPng},
      {"a JFIF image", "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01"s, FileKind::kJpeg},
      {"an Exif image",
       "\xFF\xD8\xFF\xE1\x5A\x3C"
       "Exif\x00\x00"s,
       FileKind::kJpeg},
      {"a GIF image", "GIF89a\x40\x01\xF0\x00\xF7\x00\x00"s, FileKind::kGif},
      {"a program",
       "\x7F"
       "ELF\x02\x01\x01\x00"s +
           std::string(300, '\0'),
       FileKind::kElf},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KindOf(c.bytes), c.kind);
  }
}

// The bytes of a mark that a contact record could hold too are not enough:
// each kind needs the byte below 0x20 that no text field holds.
TEST(RecogniseFileTest, MarksWithoutTheirControlBytesAreContactRecords) {
  for (const std::string& start : {"PK"s, "PKzip"s,
                                   "\x1F\x8B"
                                   "A"s,
                                   "\x1F\x8B"s, "%PDF-1.7 is a format of documents"s,
                                   "\xFF\xD8\xFF\xE0\x5A\x3C"
                                   "JPEG"s,
                                   "GIF89a\x40\x41\xF0\x41"s,
                                   "\x7F"
                                   "ELFish"s,
                                   "\x89PNG  "s, "7z archive"s}) {
    SCOPED_TRACE(testing::PrintToString(start));
    EXPECT_EQ(KindOf(Over(start, 2)), FileKind::kContactRecords);
  }
}

// The contact program may keep any lead word, and its text fields any byte
// but those below 0x20; pvxin writes a lead word of 0 and any byte but CR,
// LF, NUL and Ctrl-Z. No such file is ever taken for another kind.
TEST(RecogniseFileTest, ContactRecordsOfAnyTextAreNeverTakenForAnotherKind) {
  std::mt19937 random(218);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<int> typed_byte(0x20, 255);
  std::uniform_int_distribution<int> pvxin_byte(0x01, 255);
  // Lead words that begin the marks and headers, and bytes that continue them.
  const std::string kMarkBytes =
      "PK\x1F\x8B\xFF\xD8GI\x7F"
      "E\x89P%\x03\x83\xD0\xCF\xFD"
      "7z"s;
  std::uniform_int_distribution<std::size_t> mark_byte(0, kMarkBytes.size() - 1);
  for (int file = 0; file < 2000; ++file) {
    const bool by_pvxin = file % 2 == 0;
    const std::size_t records = 1 + file % 20;
    std::string bytes(records * kRecordSize + file % 7, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const bool lead_word = i % kRecordSize < kLeadWordWidth;
      int byte = 0;
      if (by_pvxin) {
        byte = lead_word ? 0 : pvxin_byte(random);
        if (byte == '\r' || byte == '\n' || byte == 0x1A) byte = ' ';
      } else {
        byte = lead_word ? any_byte(random) : typed_byte(random);
      }
      // Now and then the bytes of a mark or header where they would stand,
      // as far as the program could have written them there.
      const int mark = static_cast<unsigned char>(kMarkBytes[mark_byte(random)]);
      const bool could_write = by_pvxin ? !lead_word : lead_word || mark >= 0x20;
      if (i < 32 && file % 3 == 0 && could_write) byte = mark;
      bytes[i] = static_cast<char>(byte);
    }
    ASSERT_EQ(KindOf(bytes), FileKind::kContactRecords) << "file " << file;
  }
}

// `records` records with `bytes` put at `at`, and `tail` behind them.
std::string RecordsWith(std::size_t records, std::size_t at, const std::string& bytes,
                        const std::string& tail = "") {
  return Records(records).replace(at, bytes.size(), bytes) + tail;
}

// The kind of a file to be taken as a contact record file, told from the
// bytes that both programs read of it.
FileKind ContactFileKindOf(const std::string& bytes) {
  const std::span<const std::uint8_t> all(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          bytes.size());
  const std::optional<std::uint64_t> end_at = RecognisedEndAt(bytes.size());
  return RecogniseFile(all.first(std::min(all.size(), kRecognisedPrefixSize)), bytes.size(),
                       end_at ? all.subspan(*end_at) : std::span<const std::uint8_t>());
}

TEST(RecogniseFileTest, LineEndsInTheFirstOrLastRecordOrTheTailAreText) {
  const struct {
    const char* name;
    std::string bytes;
    FileKind kind;
  } kCases[] = {
      {"records", Records(3), FileKind::kContactRecords},
      {"records and a tail", Records(3) + "\0\0Lee"s, FileKind::kContactRecords},
      {"a CR in the first record", RecordsWith(3, 40, "\r"), FileKind::kText},
      {"an LF in the second and last record", RecordsWith(2, kRecordSize + 30, "\n"),
       FileKind::kText},
      {"a CR at the very end of the last record", RecordsWith(5, 5 * kRecordSize - 1, "\r"),
       FileKind::kText},
      {"an LF in the tail", Records(2) + "\0\0Ann Lee\n"s, FileKind::kText},
      {"an LF in a tail after one record", Records(1) + "\0\0\n"s, FileKind::kText},
      // Neither program reads the records between the first and the last.
      {"an LF in a middle record", RecordsWith(3, kRecordSize + 30, "\n"),
       FileKind::kContactRecords},
      // A lead word is a number: any byte may stand there.
      {"line ends in the last record's lead word", RecordsWith(4, 3 * kRecordSize, "\r\n"),
       FileKind::kContactRecords},
      {"line ends in the tail's lead word", Records(2) + "\r\n", FileKind::kContactRecords},
      // The end does not make a file of another kind a contact record file.
      {"a gzip file of records", Over("\x1F\x8B\x08\x00"s, 3), FileKind::kGzip},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ContactFileKindOf(c.bytes), c.kind);
  }
  // A stream, or a file whose format alone is asked, is told by its first bytes.
  EXPECT_EQ(KindOf(RecordsWith(2, kRecordSize + 30, "\n")), FileKind::kContactRecords);
}

TEST(RecognisedEndAtTest, IsTheLastWholeRecord) {
  const struct {
    std::uint64_t length;
    std::optional<std::uint64_t> at;
  } kCases[] = {
      {0, std::nullopt},  {217, std::nullopt}, {218, 0},           {435, 0},
      {436, kRecordSize}, {437, kRecordSize},  {653, kRecordSize}, {654, 2 * kRecordSize},
  };
  for (const auto& c : kCases) EXPECT_EQ(RecognisedEndAt(c.length), c.at) << c.length;
}

TEST(RecogniseFileTest, RefusalsSayWhatTheFileIs) {
  const struct {
    FileKind kind;
    std::uint64_t length;
    const char* reason;
  } kCases[] = {
      {FileKind::kDbfTable, 604, "is a dBASE table, not a contact record file"},
      {FileKind::kGzip, 100, "is a gzip file, not a contact record file"},
      {FileKind::kZip, 9000,
       "is a ZIP archive (as XLSX, ODS and DOCX files are), not a contact record file"},
      {FileKind::kCsvTable, 300, "is a CSV table, not a contact record file"},
      {FileKind::kText, 20, "holds text, not contact records"},
      {FileKind::kShortRecord, 23, "is 23 bytes long, less than one contact record"},
      {FileKind::kShortRecord, 1, "is 1 byte long, less than one contact record"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NotContactRecordsReason(c.kind, c.length), c.reason);
  }
}

TEST(TextFieldsHoldLineEndTest, OnlyTheTextFieldsAreLookedAt) {
  EXPECT_FALSE(TextFieldsHoldLineEnd({}));
  const std::string lead_word_of_line_ends = "\r\n" + std::string(216, ' ');
  const std::string cr_in_text = "\0\0Lee\r"s;
  const std::string lf_at_the_end = std::string(217, ' ') + "\n";
  const auto bytes = [](const std::string& text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  EXPECT_FALSE(TextFieldsHoldLineEnd(bytes(lead_word_of_line_ends)));
  EXPECT_TRUE(TextFieldsHoldLineEnd(bytes(cr_in_text)));
  EXPECT_TRUE(TextFieldsHoldLineEnd(bytes(lf_at_the_end)));
}

TEST(ReadFileStartTest, ReadsTheStartAndTheLengthOrTellsTheFailure) {
  PosixFile file(memfd_create("start", MFD_CLOEXEC));
  const std::string bytes = Records(30);
  ASSERT_EQ(write(file.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  FileStart start;
  ASSERT_EQ(ReadFileStart(SystemFiles(), file, start), 0);
  EXPECT_EQ(start.count, kRecognisedPrefixSize);
  EXPECT_EQ(start.length, bytes.size());
  EXPECT_EQ(start.kind(), FileKind::kContactRecords);
  EXPECT_EQ(lseek(file.fd(), 0, SEEK_CUR), static_cast<off_t>(bytes.size()));
  using Kind = RecordingFiles::Kind;
  for (Kind failing : {Kind::kReadAt, Kind::kStatFile}) {
    RecordingFiles files;
    files.FailOnCall(failing, 1, EIO);
    EXPECT_EQ(ReadFileStart(files, file, start), EIO);
  }
}

// The start is read from 0, the end from the last whole record to the end
// of the file, and only while the first bytes leave the verdict open.
TEST(ReadFileSampleTest, ReadsTheStartAndTheEndWhereTheRecogniserLooks) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::uint64_t> positions;
    FileKind kind;
  } kCases[] = {
      {"records and a tail",
       Records(30) + "\0\0Lee"s,
       {0, 29 * kRecordSize},
       FileKind::kContactRecords},
      {"two records, the last holding an LF",
       RecordsWith(2, kRecordSize + 9, "\n"),
       {0, kRecordSize},
       FileKind::kText},
      {"one record", Records(1), {0, 0}, FileKind::kContactRecords},
      {"less than one record", Records(1).substr(0, 100), {0}, FileKind::kShortRecord},
      {"a gzip file", Over("\x1F\x8B\x08\x00"s, 30), {0}, FileKind::kGzip},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint64_t> positions;
    const ReadBytesAt read_at = [&](std::uint64_t position, std::span<std::uint8_t> bytes,
                                    std::size_t& filled) {
      positions.push_back(position);
      const std::string_view rest = std::string_view(c.bytes).substr(position);
      filled = std::min(rest.size(), bytes.size());
      std::copy_n(rest.begin(), filled, bytes.begin());
      return 0;
    };
    FileSample sample;
    ASSERT_EQ(ReadFileSample(read_at, c.bytes.size(), sample), 0);
    EXPECT_EQ(positions, c.positions);
    EXPECT_EQ(sample.kind(), c.kind);
  }
}

TEST(ReadFileSampleTest, ReadsThroughTheFileSystemAndTellsTheFailure) {
  PosixFile file(memfd_create("sample", MFD_CLOEXEC));
  const std::string bytes = RecordsWith(30, 29 * kRecordSize + 50, "\r");
  ASSERT_EQ(write(file.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  FileSample sample;
  ASSERT_EQ(ReadFileSample(SystemFiles(), file, bytes.size(), sample), 0);
  EXPECT_EQ(sample.kind(), FileKind::kText);
  EXPECT_EQ(sample.end_count, kRecordSize);
  EXPECT_EQ(lseek(file.fd(), 0, SEEK_CUR), static_cast<off_t>(bytes.size()));
  // The read of the start, and that of the end.
  for (int failing : {1, 2}) {
    RecordingFiles files;
    files.FailOnCall(RecordingFiles::Kind::kReadAt, failing, EIO);
    EXPECT_EQ(ReadFileSample(files, file, bytes.size(), sample), EIO) << "read " << failing;
  }
}

}  // namespace
}  // namespace pvx
