#include "formats/csv/csv_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "common/memory_file.h"
#include "formats/csv/csv_table.h"
#include "formats/utf8_labels.h"
#include "tests/support/generated_contacts.h"
#include "tests/support/test_contacts.h"

namespace pvx {
namespace {

using Parts = std::array<std::string, kContactPartCount>;

Parts PartsOf(std::initializer_list<std::pair<ContactPart, std::string>> parts) {
  Parts text;
  for (const auto& [part, value] : parts) text[part] = value;
  return text;
}

struct ReadList {
  std::string refusal;
  char separator = 0;
  std::vector<ListedContact> contacts;
  std::uint64_t skipped = 0;
  std::vector<std::string> unknown;
  std::string malformed;
  int error = 0;
};

ReadList ReadCsv(MemoryInput& input) {
  CsvListOpening opening = OpenCsvList(input);
  ReadList read;
  read.refusal = opening.refusal;
  read.error = opening.error;
  if (!opening.reader) return read;
  read.separator = opening.reader->separator();
  for (ListedContact contact; opening.reader->Next(contact);) read.contacts.push_back(contact);
  read.skipped = opening.reader->skipped();
  read.unknown = opening.reader->unknown_columns();
  read.malformed = opening.reader->malformed();
  read.error = opening.reader->error();
  return read;
}

ReadList ReadCsv(const std::string& bytes, std::size_t chunk = SIZE_MAX) {
  MemoryInput input(bytes, chunk);
  return ReadCsv(input);
}

// pvxout's CSV of `contacts`, back in code page 437 as pvxin gives it to the reader.
std::string PvxoutCsv(const std::string& contacts) {
  std::string csv = RunConverter(&ConvertCsv, contacts, kDosCodePage).output;
  Utf8LabelConverter converter;
  const auto converted =
      converter.Convert({reinterpret_cast<std::uint8_t*>(csv.data()), csv.size()}, /*at_end=*/true);
  csv.resize(converted.written);
  return csv;
}

TEST(CsvListReaderTest, PvxoutsTableGivesBackEveryFieldOfEveryRecord) {
  const std::string contacts = GeneratedContactFile(31, 300, RecordTextBytes());
  const std::string csv = PvxoutCsv(contacts);
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, SIZE_MAX}) {
    SCOPED_TRACE(chunk);
    const ReadList read = ReadCsv(csv, chunk);
    ASSERT_EQ(read.refusal, "");
    EXPECT_EQ(read.separator, ',');
    EXPECT_EQ(read.malformed, "");
    EXPECT_TRUE(read.unknown.empty());
    // The record of blanks is a row of nothing.
    EXPECT_EQ(read.skipped, 1u);
    ASSERT_EQ(read.contacts.size(), 299u);
    for (std::size_t i = 0; i < read.contacts.size(); ++i) {
      const std::size_t number = i == 0 ? 0 : i + 1;
      const ContactRecordBytes record(
          reinterpret_cast<const std::uint8_t*>(contacts.data()) + number * kRecordSize,
          kRecordSize);
      for (const PartField& part : kRecordParts) {
        ASSERT_EQ(read.contacts[i].text[part.part], ExpectedPart(record, part))
            << "record " << number + 1 << ", " << part.field.name;
      }
      EXPECT_EQ(read.contacts[i].text[kPartFullName], "");
      EXPECT_TRUE(read.contacts[i].notes.empty());
    }
  }
}

struct ShapeCase {
  std::string name;
  std::string csv;
  char separator;
  std::vector<Parts> contacts;
  std::vector<std::string> unknown;
};

TEST(CsvListReaderTest, ExportsOfOtherProgramsGiveEachPartFromItsColumns) {
  const ShapeCase kCases[] = {
      {"Google-style, with ';'",
       "Name;Given Name;Additional Name;Family Name;Nickname;Group Membership;"
       "Phone 1 - Type;Phone 1 - Value;Address 1 - Street;Address 1 - City;Address 1 - Region;"
       "Address 1 - Postal Code;Address 1 - Extended Address;Notes\r\n"
       "Ann B. Lee;Ann;B.;Lee;Annie;* myContacts;Mobile;617-555-0101;12 Elm St;Boston;MA;"
       "02139-4307;Apt 4;met at \"work\"\r\n",
       ';',
       {PartsOf({{kPartFullName, "Ann B. Lee"},
                 {kPartFirstName, "Ann B."},
                 {kPartLastName, "Lee"},
                 {kPartMailList, "* myContacts"},
                 {kPartPhone, "617-555-0101"},
                 {kPartStreet, "12 Elm St, Apt 4"},
                 {kPartCity, "Boston"},
                 {kPartState, "MA"},
                 {kPartZipCode, "02139-4307"},
                 {kPartNotes, "met at \"work\""}})},
       {"Nickname", "Phone 1 - Type"}},
      {"Outlook-style, quoted names, the first phone filled",
       "\"First Name\",\"Middle Name\",\"Last Name\",\"Company\",\"Business Street\","
       "\"Business Street 2\",\"Business City\",\"Business State\",\"Business Postal Code\","
       "\"Business Phone\",\"Home Phone\",\"E-mail Address\"\r\n"
       "\"Bob\",\"\",\"Ng\",\"Acme, Inc.\",\"1 Main St\",\"\",\"Springfield\",\"IL\",\"62701\","
       "\"\",\"217-555-0199\",\"bob@example.com\"\r\n"
       "\"Cy\",\"Q\",\"Oz\",\"\",\"2 Side St\",\"Floor 3\",\"Salem\",\"OR\",\"97301\","
       "\"503-555-0100\",\"503-555-0111\",\"\"\r\n",
       ',',
       {PartsOf({{kPartFirstName, "Bob"},
                 {kPartLastName, "Ng"},
                 {kPartCompany, "Acme, Inc."},
                 {kPartStreet, "1 Main St"},
                 {kPartCity, "Springfield"},
                 {kPartState, "IL"},
                 {kPartZipCode, "62701"},
                 {kPartPhone, "217-555-0199"}}),
        PartsOf({{kPartFirstName, "Cy Q"},
                 {kPartLastName, "Oz"},
                 {kPartStreet, "2 Side St, Floor 3"},
                 {kPartCity, "Salem"},
                 {kPartState, "OR"},
                 {kPartZipCode, "97301"},
                 {kPartPhone, "503-555-0100"}})},
       {"E-mail Address"}},
      {"hand-typed with tabs, columns in another order, LF line ends",
       "city\tSurname\tforename\tpostcode\tstate\tstreet address\tTel\n"
       "  Dover\tSmith, Jr.\tJo\t19901\tDelaware\t 3 Bay Rd\t\n",
       '\t',
       {PartsOf({{kPartCity, "  Dover"},
                 {kPartLastName, "Smith, Jr."},
                 {kPartFirstName, "Jo"},
                 {kPartZipCode, "19901"},
                 {kPartState, "Delaware"},
                 {kPartStreet, " 3 Bay Rd"}})},
       {"Tel"}},
      {"a second street line in front of the first, CR line ends",
       "Address 2,Street,City\r7,Main St,Lyon\rSuite 2,,Nice\r",
       ',',
       {PartsOf({{kPartStreet, "Main St, 7"}, {kPartCity, "Lyon"}}),
        PartsOf({{kPartStreet, "Suite 2"}, {kPartCity, "Nice"}})},
       {}},
  };
  for (const ShapeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const ReadList read = ReadCsv(c.csv);
    ASSERT_EQ(read.refusal, "");
    EXPECT_EQ(read.separator, c.separator);
    EXPECT_EQ(read.unknown, c.unknown);
    EXPECT_EQ(read.malformed, "");
    ASSERT_EQ(read.contacts.size(), c.contacts.size());
    for (std::size_t i = 0; i < c.contacts.size(); ++i) {
      for (std::size_t part = 0; part < kContactPartCount; ++part) {
        EXPECT_EQ(read.contacts[i].text[part], c.contacts[i][part])
            << "contact " << i << ", part " << part;
      }
      EXPECT_EQ(read.contacts[i].start, std::to_string(i + 2));
    }
  }
}

TEST(CsvListReaderTest, QuotedCellsHoldLineEndsAndEachPartSaysTheLineItsCellBeganOn) {
  const std::string csv =
      "NOTES,LAST_NAME,CITY\r\n"
      "\"two\r\nlines\",\"Doe \"\"JD\"\"\",Troy\r\n"
      "\"one\nmore\rand\",\"a,b\"\"\"x,\"\r\n\"\r\n"
      "last,row,\"ends at the end\"";
  const ReadList read = ReadCsv(csv, 3);
  ASSERT_EQ(read.refusal, "");
  ASSERT_EQ(read.contacts.size(), 3u);
  const ListedContact& first = read.contacts[0];
  EXPECT_EQ(first.text[kPartNotes], "two\r\nlines");
  EXPECT_EQ(first.text[kPartLastName], "Doe \"JD\"");
  EXPECT_EQ(first.where[kPartNotes], "2");
  EXPECT_EQ(first.where[kPartLastName], "3");
  EXPECT_EQ(first.start, "2");
  const ListedContact& second = read.contacts[1];
  EXPECT_EQ(second.text[kPartNotes], "one\nmore\rand");
  // What follows a closing quote is kept as it stands.
  EXPECT_EQ(second.text[kPartLastName], "a,b\"x");
  EXPECT_EQ(second.text[kPartCity], "\r\n");
  EXPECT_EQ(second.start, "4");
  EXPECT_EQ(second.where[kPartLastName], "6");
  EXPECT_EQ(second.where[kPartCity], "6");
  EXPECT_EQ(second.where[kPartState], "");
  EXPECT_EQ(read.contacts[2].text[kPartCity], "ends at the end");
  EXPECT_EQ(read.contacts[2].where[kPartCity], "8");
}

TEST(CsvListReaderTest, RowsOfNothingAreSkippedAndCountedAndLongOrShortRowsMended) {
  const std::string csv =
      "Last Name,Memo,City\n"
      "\n"                 // an empty line
      ",,\n"               // empty cells
      "  , Only memo ,\n"  // blanks, and text in an unknown column only
      "Roe,,Erie,,\n"      // more cells than the header, all empty
      "Poe,,Rye,x,y\n"     // more cells holding something
      "Moe\n";             // fewer
  const ReadList read = ReadCsv(csv);
  ASSERT_EQ(read.refusal, "");
  EXPECT_EQ(read.skipped, 3u);
  ASSERT_EQ(read.contacts.size(), 3u);
  EXPECT_EQ(read.contacts[0].text[kPartCity], "Erie");
  EXPECT_TRUE(read.contacts[0].notes.empty());
  EXPECT_EQ(read.contacts[0].start, "5");
  EXPECT_EQ(read.contacts[1].text[kPartCity], "Rye");
  EXPECT_EQ(read.contacts[1].notes,
            std::vector<std::string>{"the row has 2 cells more than the header row; they were "
                                     "left out"});
  EXPECT_EQ(read.contacts[2].text[kPartLastName], "Moe");
  EXPECT_EQ(read.contacts[2].text[kPartCity], "");
  EXPECT_EQ(read.unknown, std::vector<std::string>{"Memo"});
}

TEST(CsvListReaderTest, UnknownColumnsAreListedOnceInTheirOrder) {
  const ReadList read = ReadCsv("Birthday,Name,,E-mail,Birthday,Web Page,E-mail\r\nx,Al,,,,,\r\n");
  ASSERT_EQ(read.refusal, "");
  EXPECT_EQ(read.unknown, (std::vector<std::string>{"Birthday", "E-mail", "Web Page"}));
  ASSERT_EQ(read.contacts.size(), 1u);
  EXPECT_EQ(read.contacts[0].text[kPartFullName], "Al");
}

TEST(CsvListReaderTest, TheSeparatorIsTheOneThatSplitsTheHeaderIntoTheMostKnownColumns) {
  const struct {
    std::string header;
    char separator;
  } kCases[] = {
      {"Name,City", ','},         {"Name;City", ';'},
      {"Name\tCity", '\t'},       {"Name;City,State;Zip", ';'},  // 2 known by ';', none by ','
      {"\"Name;x\",City", ','},                                  // a quoted ';' splits nothing
      {"City,Foo;Name;Bar", ';'},  // one known each way: the most cells win
      {"City,Foo;Name", ','},      // a tie of known cells and of cells: ',' first
      {"City;Name\tStreet", ';'},  // and ';' before a tab
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(ReadCsv(c.header + "\r\n").separator, c.separator);
  }
}

TEST(CsvListReaderTest, TablesWithoutANameAStreetOrACityColumnAreRefused) {
  const struct {
    std::string csv;
    std::string refusal;
  } kCases[] = {
      {"", "holds no header row: it is empty"},
      {"Phone,Foo,Zip\r\n617,1,02139\r\n",
       "no column names a name, a street or a city; its columns: Phone, Foo, Zip"},
      {"\r\nName,City\r\n", "no column names a name, a street or a city; its columns: "},
      {"Dear John,\nhow are you?\n",
       "no column names a name, a street or a city; its columns: Dear John, "},
      {"\"Name,City\n", "its first row holds a quoted field that never ends"},
      {std::string(kLongestCsvHeader, 'x') + "\r\n",
       "its first row is longer than 64 KiB, too long for a header row"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.refusal);
    const ReadList read = ReadCsv(c.csv);
    EXPECT_EQ(read.refusal, c.refusal);
    EXPECT_EQ(read.error, 0);
  }
  // A header row of just under the bound is read.
  const std::string long_header = "City," + std::string(kLongestCsvHeader - 7, 'x') + "\r\n";
  EXPECT_EQ(ReadCsv(long_header + "Rome,\r\n").contacts.size(), 1u);
}

TEST(CsvListReaderTest, AQuotedCellThatNeverEndsOrAFailedReadStopsTheList) {
  const ReadList unended = ReadCsv("Name,City\nAl,Rome\nBo,\"Oslo\n\nand on");
  ASSERT_EQ(unended.contacts.size(), 1u);
  EXPECT_EQ(unended.malformed, "line 3: a quoted field that never ends");
  EXPECT_EQ(unended.error, 0);

  // A read that fails behind the first bytes, which are read ahead for the header row.
  std::string csv = "Name,City\n";
  for (int row = 0; row < 10000; ++row) csv += "Al,Rome\n";
  MemoryInput failing(csv, 4);
  failing.FailAfterBytes(70000, EIO);
  const ReadList failed = ReadCsv(failing);
  EXPECT_EQ(failed.contacts.size(), (70000u - 10u) / 8u);
  EXPECT_EQ(failed.error, EIO);
  EXPECT_EQ(failed.malformed, "");

  MemoryInput failing_header(csv);
  failing_header.FailOnCall(1, EIO);
  EXPECT_EQ(ReadCsv(failing_header).error, EIO);
}

TEST(CsvListReaderTest, ACellLongerThanTheBoundKeepsItsFirstBytesAndIsNoted) {
  const std::string huge(CsvCellReader::kLongestCell + 10, 'n');
  const ReadList read = ReadCsv("Notes,City,Other\n\"" + huge + "\",Rome," + huge + "\nx,Oslo,\n");
  ASSERT_EQ(read.contacts.size(), 2u);
  EXPECT_EQ(read.contacts[0].text[kPartNotes], huge.substr(0, CsvCellReader::kLongestCell));
  EXPECT_EQ(read.contacts[0].text[kPartCity], "Rome");
  // Only the column that names a part is noted.
  EXPECT_EQ(read.contacts[0].notes,
            std::vector<std::string>{"Notes was longer than 1 MiB; only its first 1 MiB was read"});
  EXPECT_EQ(read.contacts[1].text[kPartCity], "Oslo");
  EXPECT_TRUE(read.contacts[1].notes.empty());
}

TEST(LooksLikeCsvHeaderTest, OnlyARowOfSeveralKnownColumnsIsAHeader) {
  const struct {
    std::string line;
    bool header;
  } kCases[] = {
      {"LAST_NAME,FIRST_NAME,COMPANY,PHONE,STREET,CITY,STATE,ZIP_CODE,ZIP4,MAIL_LIST,NOTES\r\n",
       true},
      {"Given Name;Family Name;Address 1 - Street", true},
      {"\"First Name\",\"Last Name\",\"E-mail\"", true},
      {"city\tstate\tfoo\nSmith, John, Jr.", true},
      {"Name,Street", false},          // one separator
      {"Smith, John", false},          // a name line
      {"Smith, John, Jr.", false},     // two separators, nothing known
      {"Phone, Zip, Company", false},  // known, but no name, street or city
      {"Name, Smith, John", false},    // one known column
      {"Mr. John Smith\n1 Main St, Boston, MA", false},
      {"\"Name,City,State\"", false},  // one cell
      {"", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(
        LooksLikeCsvHeader({reinterpret_cast<const std::uint8_t*>(c.line.data()), c.line.size()}),
        c.header);
  }
}

}  // namespace
}  // namespace pvx
