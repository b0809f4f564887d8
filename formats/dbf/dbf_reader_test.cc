#include "formats/dbf/dbf_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "common/memory_file.h"
#include "formats/dbf/dbf_writer.h"
#include "tests/support/generated_contacts.h"
#include "tests/support/test_contacts.h"

namespace pvx {
namespace {

constexpr DbfDate kDate{2024, 5, 17};

struct ReadTable {
  std::string refusal;
  std::vector<ListedContact> contacts;
  std::uint64_t skipped = 0;
  std::uint64_t deleted = 0;
  std::uint64_t base_letters = 0;
  std::vector<std::string> unknown;
  std::string malformed;
  int error = 0;
};

ReadTable ReadDbf(MemoryInput& input) {
  DbfListOpening opening = OpenDbfList(input);
  ReadTable read;
  read.refusal = opening.refusal;
  read.error = opening.error;
  if (!opening.reader) return read;
  for (ListedContact contact; opening.reader->Next(contact);) read.contacts.push_back(contact);
  read.skipped = opening.reader->skipped();
  read.deleted = opening.reader->deleted();
  read.base_letters = opening.reader->converted_letters()->base_letters;
  read.unknown = opening.reader->unknown_columns();
  read.malformed = opening.reader->malformed();
  read.error = opening.reader->error();
  return read;
}

ReadTable ReadDbf(const std::string& bytes, std::size_t chunk = SIZE_MAX) {
  MemoryInput input(bytes, chunk);
  return ReadDbf(input);
}

std::string PvxoutTable(const std::string& contacts, std::uint8_t language_driver) {
  MemoryInput input(contacts);
  MemoryOutput output;
  return RunShowingProgress(output,
                            [&](ProgressRow& progress) {
                              return ConvertTable(
                                  input, output,
                                  static_cast<std::uint32_t>(contacts.size() / kRecordSize), kDate,
                                  progress, language_driver);
                            })
      .output;
}

// Every byte value but the line ends, which a table field holds as it stands.
std::string EveryByteButLineEnds() {
  std::string bytes;
  for (int byte = 0; byte <= 0xFF; ++byte) {
    if (byte != '\r' && byte != '\n') bytes += static_cast<char>(byte);
  }
  return bytes;
}

TEST(DbfListReaderTest, PvxoutsTableGivesBackEveryByteOfEveryField) {
  const std::string contacts = GeneratedContactFile(17, 400, EveryByteButLineEnds());
  // No code page named, and code page 437 named: the bytes stand as they are.
  for (const std::uint8_t driver : {std::uint8_t{0x00}, std::uint8_t{0x01}}) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{219}, SIZE_MAX}) {
      SCOPED_TRACE(testing::Message() << "driver " << int{driver} << ", chunk " << chunk);
      const ReadTable read = ReadDbf(PvxoutTable(contacts, driver), chunk);
      ASSERT_EQ(read.refusal, "");
      EXPECT_EQ(read.malformed, "");
      EXPECT_TRUE(read.unknown.empty());
      EXPECT_EQ(read.skipped, 1u);  // the record of blanks
      EXPECT_EQ(read.deleted, 0u);
      ASSERT_EQ(read.contacts.size(), 399u);
      for (std::size_t i = 0; i < read.contacts.size(); ++i) {
        const std::size_t number = i == 0 ? 0 : i + 1;
        const ContactRecordBytes record(
            reinterpret_cast<const std::uint8_t*>(contacts.data()) + number * kRecordSize,
            kRecordSize);
        const ListedContact& contact = read.contacts[i];
        for (const PartField& part : kRecordParts) {
          const std::string expected = ExpectedPart(record, part);
          ASSERT_EQ(contact.text[part.part], expected)
              << "record " << number + 1 << ", " << part.field.name;
          EXPECT_EQ(contact.where[part.part], expected.empty() ? "" : std::to_string(number + 1));
        }
        EXPECT_EQ(contact.start, std::to_string(number + 1));
        EXPECT_TRUE(contact.notes.empty());
      }
    }
  }
}

struct TestField {
  std::string name;
  char type;
  std::size_t length;
};

// A table of `fields` holding `records` (each a deletion flag and the fields'
// bytes), its header giving `count` records (the records' number when
// negative), with `trailer` behind the records.
std::string TableBytes(std::uint8_t version, std::uint8_t driver,
                       const std::vector<TestField>& fields,
                       const std::vector<std::string>& records, long count = -1,
                       const std::string& trailer = "\x1A") {
  const std::size_t header_size = 32 * (fields.size() + 1) + 1;
  std::size_t record_size = 1;
  for (const TestField& field : fields) record_size += field.length;
  std::string header(header_size, '\0');
  auto* bytes = reinterpret_cast<std::uint8_t*>(header.data());
  bytes[0] = version;
  bytes[1] = 124;
  bytes[2] = 5;
  bytes[3] = 17;
  EncodeFixed32(bytes + 4, static_cast<std::uint32_t>(count < 0 ? records.size() : count));
  EncodeFixed16(bytes + 8, static_cast<std::uint16_t>(header_size));
  EncodeFixed16(bytes + 10, static_cast<std::uint16_t>(record_size));
  bytes[29] = driver;
  for (std::size_t n = 0; n < fields.size(); ++n) {
    header.replace(32 * (n + 1), fields[n].name.size(), fields[n].name);
    header[32 * (n + 1) + 11] = fields[n].type;
    header[32 * (n + 1) + 16] = static_cast<char>(fields[n].length);
  }
  header.back() = '\x0D';
  std::string table = header;
  for (const std::string& record : records) {
    EXPECT_EQ(record.size(), record_size) << record;
    table += record;
  }
  return table + trailer;
}

// A dBASE IV table with a memo file, written in code page 1252, as another
// program lays it out: its own field names in its own order, the ZIP code a
// number, a memo and a date that are not read.
const std::vector<TestField> kForeignFields = {
    {"CITY", 'C', 12},     {"ZIP", 'N', 5},       {"REMARKS", 'M', 10},
    {"LASTNAME", 'C', 10}, {"FIRSTNAME", 'C', 8}, {"PHONE", 'C', 12},
    {"ADDRESS", 'C', 16},  {"BORN", 'D', 8},      {"STATE", 'C', 2},
};

// A record of `fields` holding `values`: text from the left, numbers from the right.
std::string RecordOf(char flag, const std::vector<TestField>& fields,
                     const std::vector<std::string>& values) {
  std::string record(1, flag);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string fill(fields[i].length - values[i].size(), ' ');
    record += fields[i].type == 'C' ? values[i] + fill : fill + values[i];
  }
  return record;
}

TEST(DbfListReaderTest, AForeignDbaseIvTableIsReadByItsFieldNamesAndCodePage) {
  const std::vector<std::string> records = {
      // ö and ü of code page 1252; a ZIP number of four digits.
      RecordOf(' ', kForeignFields,
               {"K\xF6ln", "2139", "1", "M\xFCller", "J\xFCrgen", "0221-555-12", "Hauptstr. 5",
                "19700101", ""}),
      RecordOf('*', kForeignFields, {"Deleted", "1", "2", "Gone", "X", "", "", "19700101", ""}),
      RecordOf(' ', kForeignFields, {"", "", "3", "", "", "", "", "19700101", ""}),
      // Š has no letter in code page 437: its base letter is written.
      RecordOf(' ', kForeignFields,
               {"Boston", "02139", "", "Smith",
                "\x8A"
                "arah",
                "617-555-1234", "1 Main St", "19800202", "MA"}),
  };
  const std::string table = TableBytes(0x8B, 0x03, kForeignFields, records);
  for (const std::size_t chunk : {std::size_t{1}, SIZE_MAX}) {
    const ReadTable read = ReadDbf(table, chunk);
    ASSERT_EQ(read.refusal, "");
    EXPECT_EQ(read.malformed, "");
    EXPECT_EQ(read.deleted, 1u);
    EXPECT_EQ(read.skipped, 1u);
    EXPECT_EQ(read.unknown, (std::vector<std::string>{"REMARKS", "BORN"}));
    ASSERT_EQ(read.contacts.size(), 2u);
    const ListedContact& koeln = read.contacts[0];
    EXPECT_EQ(koeln.text[kPartCity], "K\x94ln");
    EXPECT_EQ(koeln.text[kPartZipCode], "02139");
    EXPECT_EQ(koeln.notes, std::vector<std::string>{"ZIP was the number 2139, read as 02139"});
    EXPECT_EQ(koeln.text[kPartLastName], "M\x81ller");
    EXPECT_EQ(koeln.text[kPartFirstName], "J\x81rgen");
    EXPECT_EQ(koeln.text[kPartPhone], "0221-555-12");
    EXPECT_EQ(koeln.text[kPartStreet], "Hauptstr. 5");
    EXPECT_EQ(koeln.text[kPartState], "");
    EXPECT_EQ(koeln.text[kPartNotes], "");
    EXPECT_EQ(koeln.start, "1");
    EXPECT_EQ(koeln.where[kPartCity], "1");
    const ListedContact& boston = read.contacts[1];
    EXPECT_EQ(boston.text[kPartFirstName], "Sarah");
    EXPECT_EQ(boston.text[kPartZipCode], "02139");
    EXPECT_TRUE(boston.notes.empty());
    EXPECT_EQ(boston.text[kPartState], "MA");
    EXPECT_EQ(boston.start, "4");
    EXPECT_EQ(read.base_letters, 1u);
  }
}

TEST(DbfListReaderTest, TablesThatCannotBeReadAreRefused) {
  const std::vector<TestField> no_address = {{"PHONE", 'C', 12}, {"CITY", 'M', 10}};
  const std::vector<TestField> city = {{"CITY", 'C', 4}};
  std::string short_record_size = TableBytes(0x03, 0x00, city, {" Rome"});
  short_record_size[10] = 4;
  std::string unended = TableBytes(0x03, 0x00, city, {" Rome"});
  unended[64] = ' ';
  const struct {
    std::string table;
    std::string refusal;
  } kCases[] = {
      {"", "it ends inside its header"},
      {TableBytes(0x03, 0x00, city, {}).substr(0, 40), "it ends inside its header"},
      {TableBytes(0x03, 0x00, no_address, {}),
       "no field names a name, a street or a city; its fields: PHONE, CITY"},
      {TableBytes(0x04, 0x00, city, {}),
       "its version byte 0x04 is none of a dBASE III or IV or FoxPro table"},
      {TableBytes(0x03, 0x57, city, {}),
       "its language driver 0x57 names none of the code pages " + CodePageNumbers()},
      {short_record_size, "its fields take 5 bytes a record, its header says 4"},
      {unended, "its field descriptors do not end within its header"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.refusal);
    const ReadTable read = ReadDbf(c.table);
    EXPECT_EQ(read.refusal, c.refusal);
    EXPECT_EQ(read.error, 0);
  }
}

TEST(DbfListReaderTest, ATableShorterThanItsHeaderSaysGivesItsWholeRecordsThenFails) {
  const std::vector<TestField> city = {{"CITY", 'C', 4}};
  const ReadTable read = ReadDbf(TableBytes(0x03, 0x00, city, {" Rome", " Oslo"}, 4, " Ri"));
  ASSERT_EQ(read.contacts.size(), 2u);
  EXPECT_EQ(read.contacts[1].text[kPartCity], "Oslo");
  EXPECT_EQ(read.malformed, "the table ends inside record 3 of the 4 its header gives");

  // Bytes behind the records that the header counts are not read.
  const ReadTable trailed = ReadDbf(TableBytes(0x03, 0x00, city, {" Rome"}, 1, "\x1A Oslo"));
  ASSERT_EQ(trailed.contacts.size(), 1u);
  EXPECT_EQ(trailed.malformed, "");

  const std::string table = TableBytes(0x03, 0x00, city, {" Rome", " Oslo"});
  MemoryInput failing(table);
  failing.FailAfterBytes(table.size() - 6, EIO);
  const ReadTable failed = ReadDbf(failing);
  EXPECT_EQ(failed.contacts.size(), 1u);
  EXPECT_EQ(failed.error, EIO);
  EXPECT_EQ(failed.malformed, "");
}

// Runs `script` with Debian's Python; false when it or its module is missing.
bool RunPython(const std::string& script) {
  if (access("/usr/bin/python3", X_OK) != 0) return false;
  const std::string command = "/usr/bin/python3 -c '" + script + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

TEST(DbfListReaderTest, ATableWrittenByPythonDbfIsRead) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("dbf_reader_test." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "contacts.dbf";
  const std::string script =
      "import dbf\n"
      "t = dbf.Table(\"" +
      path.string() +
      "\", \"SURNAME C(20); GIVENNAME C(15); STREET C(30); "
      "TOWN C(20); POSTCODE N(5,0); GROUP C(10); MEMO M\", codepage=\"cp1252\", "
      "dbf_type=\"db3\")\n"
      "t.open(dbf.READ_WRITE)\n"
      "t.append((\"M\\u00fcller\", \"Zo\\u00eb\", \"1 Main St\", \"K\\u00f6ln\", 2139, \"*1\", "
      "\"a memo\"))\n"
      "t.append((\"Gone\", \"\", \"\", \"Nowhere\", 1, \"\", \"\"))\n"
      "t.append((\"Lee\", \"Ann\", \"2 Elm St\", \"Boston\", 12345, \"\", \"\"))\n"
      "dbf.delete(t[1])\n"
      "t.close()\n";
  const bool written = RunPython(script);
  std::string table;
  if (written) {
    std::ifstream file(path, std::ios::binary);
    table.assign(std::istreambuf_iterator<char>(file), {});
  }
  std::filesystem::remove_all(folder);
  if (!written) GTEST_SKIP() << "no /usr/bin/python3 with python3-dbf here";
  const ReadTable read = ReadDbf(table);
  ASSERT_EQ(read.refusal, "");
  EXPECT_EQ(read.malformed, "");
  EXPECT_EQ(read.deleted, 1u);
  EXPECT_EQ(read.unknown, std::vector<std::string>{"MEMO"});
  ASSERT_EQ(read.contacts.size(), 2u);
  const ListedContact& first = read.contacts[0];
  EXPECT_EQ(first.text[kPartLastName], "M\x81ller");
  EXPECT_EQ(first.text[kPartFirstName], "Zo\x89");
  EXPECT_EQ(first.text[kPartStreet], "1 Main St");
  EXPECT_EQ(first.text[kPartCity], "K\x94ln");
  EXPECT_EQ(first.text[kPartZipCode], "02139");
  EXPECT_EQ(first.text[kPartMailList], "*1");
  EXPECT_EQ(first.notes, std::vector<std::string>{"POSTCODE was the number 2139, read as 02139"});
  EXPECT_EQ(read.contacts[1].text[kPartCity], "Boston");
  EXPECT_EQ(read.contacts[1].text[kPartZipCode], "12345");
  EXPECT_EQ(read.contacts[1].start, "3");
}

}  // namespace
}  // namespace pvx
