#include "formats/xlsx/xlsx_reader.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "common/memory_file.h"
#include "common/recording_files.h"
#include "formats/xlsx/deflate_streams_for_tests.h"
#include "formats/xlsx/xlsx_workbook.h"
#include "formats/xlsx/zip_layout.h"
#include "tests/support/test_contacts.h"

namespace pvx {
namespace {

PosixFile InMemory(const std::string& bytes) {
  PosixFile file(memfd_create("workbook", MFD_CLOEXEC));
  EXPECT_EQ(write(file.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return file;
}

// A part of a hand-made archive, deflated unless told otherwise.
struct Part {
  std::string name;
  std::string bytes;
  std::uint16_t method = kZipMethodDeflated;
  bool wrong_crc = false;
  DeflatePieces pieces = DeflatePieces::kOneStream;
  std::size_t piece_bytes = 0;  // of the part's bytes, in pieces
};

void Put16(std::string& out, std::uint16_t value) {
  std::uint8_t bytes[2];
  EncodeFixed16(bytes, value);
  out.append(reinterpret_cast<const char*>(bytes), 2);
}

void Put32(std::string& out, std::uint32_t value) {
  std::uint8_t bytes[4];
  EncodeFixed32(bytes, value);
  out.append(reinterpret_cast<const char*>(bytes), 4);
}

std::string RawDeflated(const std::string& bytes) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string ZipOf(const std::vector<Part>& parts) {
  std::string archive, directory;
  for (const Part& part : parts) {
    const std::string data = part.method != kZipMethodDeflated ? part.bytes
                             : part.pieces == DeflatePieces::kOneStream
                                 ? RawDeflated(part.bytes)
                                 : DeflatedInPieces(part.bytes, part.pieces, part.piece_bytes);
    std::string shared;
    Put16(shared, kZipVersion20);
    Put16(shared, 0);
    Put16(shared, part.method);
    Put16(shared, kZipEarliestTime);
    Put16(shared, kZipEarliestDate);
    const auto crc =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(part.bytes.data()),
                                         static_cast<uInt>(part.bytes.size())));
    Put32(shared, part.wrong_crc ? crc ^ 1 : crc);
    Put32(shared, static_cast<std::uint32_t>(data.size()));
    Put32(shared, static_cast<std::uint32_t>(part.bytes.size()));
    Put16(shared, static_cast<std::uint16_t>(part.name.size()));
    Put16(shared, 0);
    const auto offset = static_cast<std::uint32_t>(archive.size());
    Put32(archive, kZipLocalHeaderSignature);
    archive += shared + part.name + data;
    Put32(directory, kZipCentralHeaderSignature);
    Put16(directory, kZipVersion20);
    directory += shared;
    for (int i = 0; i < 4; ++i) Put16(directory, 0);  // comment, disk, internal attributes
    Put16(directory, 0);
    Put32(directory, offset);
    directory += part.name;
  }
  const auto directory_offset = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  Put32(archive, kZipEndRecordSignature);
  Put32(archive, 0);
  Put16(archive, static_cast<std::uint16_t>(parts.size()));
  Put16(archive, static_cast<std::uint16_t>(parts.size()));
  Put32(archive, static_cast<std::uint32_t>(directory.size()));
  Put32(archive, directory_offset);
  Put16(archive, 0);
  return archive;
}

constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelations =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

struct TestSheet {
  std::string name;
  std::string rows;  // the <sheetData>'s content
};

// The parts of a workbook of `sheets`, with the <si> elements `shared`
// as its shared strings unless they are empty.
std::vector<Part> WorkbookParts(const std::vector<TestSheet>& sheets,
                                const std::string& shared = "") {
  std::string workbook = "<workbook xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" +
                         std::string(kRelations) + "\"><sheets>";
  std::string relations =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  std::vector<Part> parts;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    workbook +=
        "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    relations += "<Relationship Id=\"rId" + n + "\" Type=\"" + std::string(kRelations) +
                 "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    parts.push_back({"xl/worksheets/sheet" + n + ".xml",
                     "<worksheet xmlns=\"" + std::string(kMain) + "\"><sheetData>" +
                         sheets[i].rows + "</sheetData></worksheet>"});
  }
  if (!shared.empty()) {
    relations += "<Relationship Id=\"rIdS\" Type=\"" + std::string(kRelations) +
                 "/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/>";
    parts.push_back(
        {"xl/sharedStrings.xml", "<sst xmlns=\"" + std::string(kMain) + "\">" + shared + "</sst>"});
  }
  parts.push_back({"xl/workbook.xml", workbook + "</sheets></workbook>"});
  parts.push_back({"xl/_rels/workbook.xml.rels", relations + "</Relationships>"});
  return parts;
}

std::string WorkbookOf(const std::vector<TestSheet>& sheets, const std::string& shared = "") {
  return ZipOf(WorkbookParts(sheets, shared));
}

// An inline string cell.
std::string Cell(const std::string& reference, const std::string& text) {
  return "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

const std::string kNameHeader = "<row r=\"1\">" + Cell("A1", "Name") + Cell("B1", "ZIP") + "</row>";

struct ReadBack {
  bool refused = false;
  std::string refusal;
  std::vector<ListedContact> contacts;
  int error = 0;
  std::string malformed;
  std::uint64_t skipped = 0;
  std::vector<std::string> unknown_columns;
  LetterCounts letters;
};

// What `reader` told once its contacts were read.
void TakeEnd(const XlsxListReader& reader, ReadBack& back) {
  back.error = reader.error();
  back.malformed = reader.malformed();
  back.skipped = reader.skipped();
  back.unknown_columns = reader.unknown_columns();
  back.letters = *reader.converted_letters();
}

// Every contact of `workbook`'s sheet `sheet` (the first when empty), its
// rows parsed on `workers` threads.
ReadBack ReadAll(const std::string& workbook, std::string_view sheet = "",
                 FileSystem& files = SystemFiles(), std::size_t workers = 0) {
  const PosixFile file = InMemory(workbook);
  ReadBack back;
  std::unique_ptr<XlsxListReader> reader = OpenXlsxList(files, file, sheet, &back.refusal, workers);
  if (reader == nullptr) {
    back.refused = true;
    return back;
  }
  ListedContact contact;
  while (reader->Next(contact)) back.contacts.push_back(contact);
  TakeEnd(*reader, back);
  return back;
}

// ReadAll() on `workers` threads, the contacts taken as pvxin takes those
// of a list read in chunks (chunked()): chunks of a few contacts each, their
// contacts given by a chunk reader, what they passed over counted, and the
// rest read by Next().
ReadBack ReadInChunks(const std::string& workbook, std::string_view sheet, std::size_t workers) {
  const PosixFile file = InMemory(workbook);
  ReadBack back;
  std::unique_ptr<XlsxListReader> reader =
      OpenXlsxList(SystemFiles(), file, sheet, &back.refusal, workers);
  if (reader == nullptr) {
    back.refused = true;
    return back;
  }
  ListedContact contact;
  if (ChunkedContactList* const chunked = reader->chunked()) {
    const std::unique_ptr<ChunkContacts> contacts = chunked->ChunkReader();
    for (ContactChunk chunk; chunked->ReadChunk(chunk, 7);) {
      contacts->Begin(chunk);
      while (contacts->Next(contact)) back.contacts.push_back(contact);
      chunked->CountPassedOver(chunk);
    }
  }
  while (reader->Next(contact)) back.contacts.push_back(contact);
  TakeEnd(*reader, back);
  return back;
}

void ExpectSameContact(const ListedContact& parallel, const ListedContact& alone) {
  EXPECT_EQ(parallel.text, alone.text);
  EXPECT_EQ(parallel.where, alone.where);
  EXPECT_EQ(parallel.start, alone.start);
  EXPECT_EQ(parallel.notes, alone.notes);
}

void ExpectSameRead(const ReadBack& parallel, const ReadBack& alone) {
  EXPECT_EQ(parallel.refused, alone.refused);
  EXPECT_EQ(parallel.refusal, alone.refusal);
  EXPECT_EQ(parallel.error, alone.error);
  EXPECT_EQ(parallel.malformed, alone.malformed);
  EXPECT_EQ(parallel.skipped, alone.skipped);
  EXPECT_EQ(parallel.unknown_columns, alone.unknown_columns);
  EXPECT_EQ(parallel.letters.utf8_letters, alone.letters.utf8_letters);
  EXPECT_EQ(parallel.letters.code_page_437_bytes, alone.letters.code_page_437_bytes);
  EXPECT_EQ(parallel.letters.base_letters, alone.letters.base_letters);
  EXPECT_EQ(parallel.letters.replaced.size(), alone.letters.replaced.size());
  EXPECT_EQ(parallel.contacts.size(), alone.contacts.size());
  for (std::size_t i = 0; i < std::min(parallel.contacts.size(), alone.contacts.size()); ++i) {
    SCOPED_TRACE(alone.contacts[i].start);
    ExpectSameContact(parallel.contacts[i], alone.contacts[i]);
  }
}

// ReadAll() on the calling thread alone, the reference, and held to the
// same read on worker threads, by Next() and in chunks.
ReadBack ReadBothWays(const std::string& workbook, std::string_view sheet = "") {
  const ReadBack alone = ReadAll(workbook, sheet);
  for (const ReadBack& parallel :
       {ReadAll(workbook, sheet, SystemFiles(), 3), ReadInChunks(workbook, sheet, 3)}) {
    ExpectSameRead(parallel, alone);
  }
  return alone;
}

// The text of a record's column as pvxout writes it, trailing blanks trimmed.
std::string ColumnText(const std::string& record, const ContactColumn& column) {
  std::string text = record.substr(column.field.offset, column.field.width);
  if (text.find_first_not_of(' ') == std::string::npos) return "";
  if (column.field.offset == kPhone.offset) {
    text = text.substr(0, 3) + "-" + text.substr(3, 3) + "-" + text.substr(6);
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Records of what the workbook's cells must escape or convert, and fields
// drawn at random from pieces of such text, some full and some blank.
std::string RoundTripRecords() {
  std::string file = ContactFile({
      {.last_name = "  lead",
       .first_name = "Ann \"Nan\"",
       .company = "Smith; Sons \\ Co",
       .notes = "line\r\nnext_x000D_ and _x005F_ & <tag>",
       .mail_list = "*1",
       .phone = "6175551234",
       .street = "1 Main St, Apt 2",
       .city = "Z\x81rich",
       .state = "MA",
       .zip_code = "02139",
       .zip4 = "4307"},
      {},
      {.last_name = std::string(20, '\xE9'),
       .company = std::string(30, 'C'),
       .notes = std::string(60, '_'),
       .phone = "555 1234",
       .zip_code = "00001"},
      {.company = "tab\there", .city = "x_x0041_y_x00"},
  });
  std::string accents;
  for (int byte = 0x80; byte <= 0xFF; ++byte) accents += static_cast<char>(byte);
  const std::string pieces[] = {accents,   " ", ",", "\"", ";", "\\", "\t", "_x000D_",
                                "_x005F_", "&", "<", ">",  "a", "Bb", "*1", "\r\n"};
  std::uint32_t random = 7;
  const auto next = [&random](std::uint32_t below) {
    random = random * 1103515245 + 12345;
    return (random >> 16) % below;
  };
  for (int i = 0; i < 300; ++i) {
    std::string record(kRecordSize, ' ');
    for (const ContactColumn& column : kContactColumns) {
      std::string text;
      for (std::uint32_t n = next(8); n > 0; --n) text += pieces[next(std::size(pieces))];
      if (next(5) == 0) text = std::string(column.field.width, 'W');
      text = text.substr(0, column.field.width);
      // A field never ends in an LF cut from its CR, and pvxout drops a trailing tab.
      while (!text.empty() && (text.back() == '\r' || text.back() == '\t')) text.pop_back();
      record.replace(column.field.offset, text.size(), text);
    }
    file += record;
  }
  return file;
}

TEST(XlsxReaderTest, EveryFieldComesBackFromPvxoutsWorkbook) {
  const std::string records = RoundTripRecords();
  const auto count = static_cast<std::uint32_t>(records.size() / kRecordSize);
  MemoryInput input(records, 1000);
  MemoryOutput out;
  const Conversion conversion = RunShowingProgress(out, [&](ProgressRow& progress) {
    return ConvertXlsx(input, out, count, kDosCodePage, progress, RecordsEnd::kAtCount,
                       XlsxOptions{.one_stream = true});
  });
  ASSERT_EQ(conversion.result.status, ConvertStatus::kComplete);
  const ReadBack back = ReadBothWays(conversion.output);
  ASSERT_FALSE(back.refused) << back.refusal;
  EXPECT_EQ(back.error, 0);
  EXPECT_EQ(back.malformed, "");
  EXPECT_TRUE(back.unknown_columns.empty());
  std::size_t read = 0;
  for (std::uint32_t number = 0; number < count; ++number) {
    const std::string record = records.substr(number * kRecordSize, kRecordSize);
    bool blank = true;
    for (const ContactColumn& column : kContactColumns)
      blank = blank && ColumnText(record, column).empty();
    if (blank) continue;
    ASSERT_LT(read, back.contacts.size());
    const ListedContact& contact = back.contacts[read++];
    const std::string row = std::to_string(number + 2);
    SCOPED_TRACE("row " + row);
    EXPECT_EQ(contact.start, "Sheet1!A" + row);
    EXPECT_TRUE(contact.notes.empty());
    for (std::size_t i = 0; i < kContactColumns.size(); ++i) {
      const ContactPart part = MeaningOfColumn(kContactColumns[i].field.name)->part;
      const std::string text = ColumnText(record, kContactColumns[i]);
      EXPECT_EQ(contact.text[part], text) << kContactColumns[i].field.name;
      EXPECT_EQ(contact.where[part],
                text.empty() ? "" : "Sheet1!" + std::string(1, static_cast<char>('A' + i)) + row);
    }
  }
  EXPECT_EQ(read, back.contacts.size());
  EXPECT_EQ(back.skipped, 1u);  // the blank record between two others
}

TEST(XlsxReaderTest, CellsAreReadAsASpreadsheetShowsThem) {
  // Shared strings: plain, rich text runs with a phonetic run, escapes,
  // entities and UTF-8.
  const std::string shared =
      "<si><t>Last Name</t></si><si><t>Postcode</t></si>"
      "<si><r><t>Mc</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">Gill </t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>ignored</t></rPh></si>"
      "<si><t>Z\xC3\xBCrich &amp; _x000D__x005F_x0041_</t></si><si><t>Given name</t></si>"
      "<si><t>City</t></si><si><t>Zip+4</t></si><si><t>Email</t></si><si><t>Middle name</t></si>";
  const std::string rows =
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" t=\"s\"><v>4</v></c>"
      "<c r=\"C2\" t=\"s\"><v>1</v></c><c r=\"D2\" t=\"s\"><v>5</v></c>"
      "<c r=\"E2\" t=\"s\"><v>6</v></c><c r=\"F2\" t=\"s\"><v>7</v></c>"
      "<c r=\"G2\" t=\"s\"><v>8</v></c></row>"
      // Numbers as ZIP codes, a formula's text, and cells without references.
      "<row r=\"3\"><c t=\"s\"><v>2</v></c><c t=\"str\"><f>A1</f><v>Ann_x0009_</v></c>"
      "<c><v>2139</v></c><c t=\"inlineStr\"><is><t>Z\xC3\xBCrich</t></is></c><c><v>307</v></c>"
      "<c t=\"inlineStr\"><is><t>a@b.c</t></is></c><c t=\"b\"><v>1</v></c></row>"
      // Rows with nothing but an unknown column, and with nothing.
      "<row r=\"4\"><c r=\"F4\" t=\"inlineStr\"><is><t>only@mail</t></is></c></row>"
      "<row r=\"6\" spans=\"1:3\"><c r=\"A6\" s=\"1\"/></row>"
      "<row><c r=\"A7\" t=\"s\"><v>3</v></c><c r=\"C7\"><v>2.139E4</v></c>"
      "<c r=\"E7\"><v>12345</v></c><c r=\"G7\" t=\"inlineStr\"><is><t>Q.</t></is></c></row>"
      // A number where it needs no zeros, and one in a text cell.
      "<row r=\"9\"><c r=\"A9\" t=\"inlineStr\"><is><t>Poe</t></is></c>"
      "<c r=\"C9\" t=\"inlineStr\"><is><t>2139</t></is></c><c r=\"D9\"><v>3.5</v></c></row>"
      "<row r=\"10\"><c r=\"B10\" t=\"inlineStr\"><is><t xml:space=\"preserve\">  "
      "</t></is></c></row>";
  const ReadBack back = ReadBothWays(WorkbookOf({{"Contacts", "<row r=\"1\"/>" + rows}}, shared));
  ASSERT_FALSE(back.refused) << back.refusal;
  EXPECT_EQ(back.malformed, "");
  ASSERT_EQ(back.contacts.size(), 3u);
  EXPECT_EQ(back.unknown_columns, std::vector<std::string>{"Email"});
  EXPECT_EQ(back.skipped, 4u);  // rows 4 to 6 and 8, and not row 10 after the last contact
  const ListedContact& first = back.contacts[0];
  EXPECT_EQ(first.text[kPartLastName], "McGill ");
  EXPECT_EQ(first.text[kPartFirstName], "Ann\t TRUE");
  EXPECT_EQ(first.text[kPartZipCode], "02139");
  EXPECT_EQ(first.text[kPartCity], "Z\x81rich");
  EXPECT_EQ(first.text[kPartZip4], "0307");
  EXPECT_EQ(first.text[kPartStreet], "");
  EXPECT_EQ(first.where[kPartZipCode], "Contacts!C3");
  EXPECT_EQ(first.where[kPartLastName], "Contacts!A3");
  EXPECT_EQ(first.start, "Contacts!A3");
  EXPECT_EQ(first.notes, (std::vector<std::string>{"Postcode was the number 2139, read as 02139",
                                                   "Zip+4 was the number 307, read as 0307"}));
  const ListedContact& second = back.contacts[1];
  EXPECT_EQ(second.start, "Contacts!A7");
  EXPECT_EQ(second.text[kPartLastName], "Z\x81rich & \r_x0041_");
  EXPECT_EQ(second.text[kPartZipCode], "21390");
  EXPECT_EQ(second.text[kPartZip4], "12345");
  EXPECT_EQ(second.text[kPartFirstName], "Q.");  // a middle name alone
  EXPECT_TRUE(second.notes.empty());
  const ListedContact& third = back.contacts[2];
  EXPECT_EQ(third.text[kPartZipCode], "2139");
  EXPECT_EQ(third.text[kPartCity], "3.5");
  EXPECT_TRUE(third.notes.empty());
}

TEST(XlsxReaderTest, JoinedCellsOfOneSharedStringAreBoundedAsInACsvTable) {
  // Cells of a few bytes each that name one long string: the third middle
  // name would make the first name longer than 1 MiB.
  const std::string text(400 * 1024, 'a');
  const std::string rows =
      "<row r=\"1\">" + Cell("A1", "Given name") + Cell("B1", "Middle name") +
      Cell("C1", "Middle name") + Cell("D1", "Middle name") + Cell("E1", "City") +
      "</row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" t=\"s\"><v>0</v></c>"
      "<c r=\"C2\" t=\"s\"><v>0</v></c><c r=\"D2\" t=\"s\"><v>0</v></c>" +
      Cell("E2", "Boston") + "</row>";
  const ReadBack back = ReadAll(WorkbookOf({{"Sheet1", rows}}, "<si><t>" + text + "</t></si>"));
  ASSERT_FALSE(back.refused) << back.refusal;
  ASSERT_EQ(back.contacts.size(), 1u);
  const ListedContact& contact = back.contacts[0];
  EXPECT_EQ(contact.text[kPartFirstName], text + " " + text);
  EXPECT_EQ(contact.text[kPartCity], "Boston");
  EXPECT_EQ(contact.notes,
            (std::vector<std::string>{"Middle name was left out: its part was longer than 1 MiB",
                                      "Middle name was left out: its part was longer than 1 MiB"}));
}

TEST(XlsxReaderTest, SheetIsTheFirstOrTheOneNamed) {
  const std::string workbook = WorkbookOf({
      {"Chart data", "<row r=\"1\">" + Cell("A1", "Value") + "</row>"},
      {"My List", kNameHeader + "<row r=\"2\">" + Cell("A2", "Ann") + "</row>"},
  });
  const ReadBack named = ReadAll(workbook, "My List");
  ASSERT_FALSE(named.refused) << named.refusal;
  ASSERT_EQ(named.contacts.size(), 1u);
  EXPECT_EQ(named.contacts[0].where[kPartFullName], "'My List'!A2");
  const ReadBack first = ReadAll(workbook);
  EXPECT_TRUE(first.refused);
  EXPECT_EQ(first.refusal,
            "the first row of 'Chart data' names no name, street or city column; its columns "
            "are: Value");
  const ReadBack missing = ReadAll(workbook, "Other");
  EXPECT_TRUE(missing.refused);
  EXPECT_EQ(missing.refusal,
            "the workbook holds no sheet named Other; its sheets are Chart data, My List");
}

TEST(XlsxReaderTest, PrefixedNamespacesAndStoredPartsAreRead) {
  std::vector<Part> parts = WorkbookParts({{"Sheet1", ""}});
  for (Part& part : parts) part.method = kZipMethodStored;
  parts[0].bytes =
      "<x:worksheet xmlns:x=\"" + std::string(kMain) +
      "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>City</x:t></x:is>"
      "</x:c></x:row><x:row r=\"2\"><x:c r=\"A2\" t=\"inlineStr\"><x:is><x:t>Oslo</x:t></x:is>"
      "</x:c></x:row></x:sheetData></x:worksheet>";
  const ReadBack back = ReadBothWays(ZipOf(parts));
  ASSERT_FALSE(back.refused) << back.refusal;
  ASSERT_EQ(back.contacts.size(), 1u);
  EXPECT_EQ(back.contacts[0].text[kPartCity], "Oslo");
}

TEST(XlsxReaderTest, SheetWithoutANameStreetOrCityIsRefused) {
  const struct {
    const char* name;
    std::string rows;
    const char* refusal;
  } kCases[] = {
      {"unknown columns",
       "<row r=\"3\">" + Cell("B3", "Email") + Cell("C3", "Phone") + Cell("D3", "Age") + "</row>",
       "the first row of Sheet1 names no name, street or city column; its columns are: Email, "
       "Phone, Age"},
      {"no rows", "", "the sheet Sheet1 is empty"},
      {"rows of empty cells", "<row r=\"1\"><c r=\"A1\"/></row>", "the sheet Sheet1 is empty"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const ReadBack back = ReadAll(WorkbookOf({{"Sheet1", c.rows}}));
    EXPECT_TRUE(back.refused);
    EXPECT_EQ(back.refusal, c.refusal);
  }
}

TEST(XlsxReaderTest, WhatIsNoWorkbookOrIsDamagedIsMalformed) {
  const std::string rows = kNameHeader + "<row r=\"2\">" + Cell("A2", "Ann") + "</row>";
  std::vector<Part> wrong_crc = WorkbookParts({{"Sheet1", rows}});
  wrong_crc[0].wrong_crc = true;
  std::vector<Part> bzip2 = WorkbookParts({{"Sheet1", rows}});
  bzip2[0].method = 12;
  std::vector<Part> no_sheet = WorkbookParts({{"Sheet1", rows}});
  no_sheet.erase(no_sheet.begin());
  const std::string good = WorkbookOf({{"Sheet1", rows}});
  std::string damaged = good;
  damaged[64] ^= 0x55;  // within the sheet's deflated bytes, behind its header and name
  const struct {
    const char* name;
    std::string bytes;
    const char* malformed;  // its beginning
  } kCases[] = {
      {"text", std::string("LAST_NAME,CITY\r\n") + std::string(40, 'x'),
       "no ZIP archive: it begins with no local file header"},
      {"an archive cut short", good.substr(0, good.size() - 30),
       "no ZIP archive: it has no end record"},
      {"a document", ZipOf({{"word/document.xml", "<document/>"}}),
       "no workbook: it has no part xl/workbook.xml"},
      {"a missing sheet part", ZipOf(no_sheet),
       "no workbook: it has no part xl/worksheets/sheet1.xml"},
      {"a wrong CRC-32", ZipOf(wrong_crc),
       "xl/worksheets/sheet1.xml: its CRC-32 does not match: the archive is damaged"},
      {"damaged deflated bytes", damaged, "xl/worksheets/sheet1.xml: "},
      {"another method", ZipOf(bzip2),
       "xl/worksheets/sheet1.xml: it is compressed by method 12, and only stored and deflated "
       "parts are read"},
      {"a tag not closed", WorkbookOf({{"Sheet1", kNameHeader + "<row r=\"2\"><c></row>"}}),
       "xl/worksheets/sheet1.xml: line 1, column "},
      {"a shared string that is not there",
       WorkbookOf({{"Sheet1", kNameHeader + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>5</v></c></row>"}},
                  "<si><t>one</t></si>"),
       "xl/worksheets/sheet1.xml: line 1, column "},
      {"rows out of order", WorkbookOf({{"Sheet1", kNameHeader + "<row r=\"1\"/>"}}),
       "xl/worksheets/sheet1.xml: line 1, column "},
      {"a cell of another row",
       WorkbookOf({{"Sheet1", kNameHeader + "<row r=\"2\">" + Cell("A3", "x") + "</row>"}}),
       "xl/worksheets/sheet1.xml: line 1, column "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const ReadBack back = ReadBothWays(c.bytes);
    ASSERT_FALSE(back.refused) << back.refusal;
    EXPECT_TRUE(back.contacts.empty());
    EXPECT_EQ(back.error, 0);
    EXPECT_TRUE(back.malformed.starts_with(c.malformed)) << back.malformed;
  }
}

// A sheet of many rows, read in several chunks on worker threads: the
// same contacts and the same failures as on the calling thread alone, also
// where the rows cannot be cut by their bytes.
TEST(XlsxReaderTest, LongSheetIsReadAlikeOnWorkerThreads) {
  constexpr int kRows = 30000;
  const auto rows = [](const std::string& after_late_row, bool late_rows_numbered) {
    std::string xml = kNameHeader;
    for (int i = 2; i <= kRows; ++i) {
      const bool late = i > kRows / 2;
      const std::string n = std::to_string(i);
      xml += late && !late_rows_numbered ? "<row>" : "<row r=\"" + n + "\">";
      xml += Cell("A" + n, "M\xC3\xBCller " + n + " &amp; Sons") + "<c r=\"B" + n + "\"><v>" +
             std::to_string(i % 3 == 0 ? i % 1000 : 10000 + i) + "</v></c></row>";
      if (late) xml += after_late_row;
    }
    return xml;
  };
  std::vector<Part> wrong_crc = WorkbookParts({{"Sheet1", rows("", true)}});
  wrong_crc[0].wrong_crc = true;
  std::vector<Part> stored = WorkbookParts({{"Sheet1", rows("", true)}});
  stored[0].method = kZipMethodStored;
  // Deflated in pieces cut anywhere in a row, as `pieces` says.
  const auto in_pieces = [&](DeflatePieces pieces, const std::string& sheet_rows, bool wrong) {
    std::vector<Part> parts = WorkbookParts({{"Sheet1", sheet_rows}});
    parts[0].pieces = pieces;
    parts[0].piece_bytes = 100'003;
    parts[0].wrong_crc = wrong;
    return ZipOf(parts);
  };
  const struct {
    const char* name;
    std::string workbook;
    bool malformed;  // else every row is a contact
    // Found only at the part's end, by when the pieces' workers gave more
    // of its contacts than SheetRows does.
    bool found_at_end = false;
  } kCases[] = {
      {"rows cut where they end", WorkbookOf({{"Sheet1", rows("", true)}}), false},
      {"a stored sheet", ZipOf(stored), false},
      {"row ends in comments", WorkbookOf({{"Sheet1", rows("<!-- </row> -->", true)}}), false},
      {"rows without numbers", WorkbookOf({{"Sheet1", rows("", false)}}), false},
      {"namespaces declared inside the rows",
       WorkbookOf({{"Sheet1", rows("<q:e xmlns:q=\"urn:q\" q:n=\"1\"/>", true)}}), false},
      {"attributes of one local name",
       WorkbookOf({{"Sheet1", rows("<e xml:n=\"1\" n=\"2\"/>", true)}}), false},
      {"a prefix never declared", WorkbookOf({{"Sheet1", rows("<q:e/>", true)}}), true},
      {"a row out of order", WorkbookOf({{"Sheet1", rows("", true) + "<row r=\"7\"/>"}}), true},
      {"a wrong CRC-32", ZipOf(wrong_crc), true},
      {"pieces of their own windows", in_pieces(DeflatePieces::kOwnWindows, rows("", true), false),
       false},
      {"pieces that refer back into the one before",
       in_pieces(DeflatePieces::kSharedWindow, rows("", true), false), false},
      {"a sync flush's marker in a stored block's header",
       in_pieces(DeflatePieces::kStoredBehindFlush, rows("", true), false), false},
      {"pieces with row ends in comments",
       in_pieces(DeflatePieces::kOwnWindows, rows("<!-- </row> -->", true), false), false},
      {"pieces with a wrong CRC-32", in_pieces(DeflatePieces::kOwnWindows, rows("", true), true),
       true, true},
      {"pieces with a row out of order",
       in_pieces(DeflatePieces::kOwnWindows, rows("", true) + "<row r=\"7\"/>", false), true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.found_at_end) {
      const ReadBack alone = ReadAll(c.workbook);
      const ReadBack parallel = ReadAll(c.workbook, "", SystemFiles(), 3);
      EXPECT_NE(alone.malformed, "");
      EXPECT_EQ(parallel.malformed, alone.malformed);
      ASSERT_LE(alone.contacts.size(), parallel.contacts.size());
      for (std::size_t i = 0; i < alone.contacts.size(); ++i) {
        ExpectSameContact(parallel.contacts[i], alone.contacts[i]);
      }
      continue;
    }
    const ReadBack back = ReadBothWays(c.workbook);
    EXPECT_EQ(!back.malformed.empty(), c.malformed) << back.malformed;
    if (!c.malformed) {
      EXPECT_EQ(back.contacts.size(), std::size_t{kRows - 1});
    }
  }
}

TEST(XlsxReaderTest, FailedReadIsToldWithItsError) {
  const std::string workbook =
      WorkbookOf({{"Sheet1", kNameHeader + "<row r=\"2\">" + Cell("A2", "Ann") + "</row>"}});
  ASSERT_EQ(ReadAll(workbook).contacts.size(), 1u);
  // The directory's three reads, then those of the parts.
  for (int call = 1; call <= 8; ++call) {
    SCOPED_TRACE(call);
    RecordingFiles files;
    files.FailOnCall(RecordingFiles::Kind::kReadAt, call, EIO);
    const ReadBack back = ReadAll(workbook, "", files);
    ASSERT_FALSE(back.refused) << back.refusal;
    EXPECT_EQ(back.error, EIO);
    EXPECT_EQ(back.malformed, "");
    EXPECT_TRUE(back.contacts.empty());
  }
}

// A folder of its own under the tests' temporary folder, removed with all it holds.
struct TestFolder {
  TestFolder() : path(testing::TempDir() + "xlsx_reader_XXXXXX") {
    EXPECT_NE(mkdtemp(path.data()), nullptr);
  }
  ~TestFolder() { std::filesystem::remove_all(path); }
  std::string path;
};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string FileBytes(const std::string& path) {
  std::ostringstream bytes;
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  return bytes.str();
}

// Made by python3-openpyxl as a user's script would: numbers typed into
// the ZIP columns (openpyxl 3.0 writes its strings inline; LibreOffice's
// workbook below has them shared).
constexpr std::string_view kOpenpyxlScript = R"(
import sys
try:
    import openpyxl
except ImportError:
    sys.exit(77)
book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Contacts"
sheet.append(["First Name", "Last Name", "Street", "City", "State", "Zip Code", "Plus 4",
              "Phone", "Notes", "Email"])
sheet.append(["Ann", "M\u00fcller", "1 Main St", "Boston", "MA", 2139, 307, 6175551234,
              "a & <b>", "ann@example.com"])
sheet.append([])
sheet.append(["Bob", None, "2 Elm St", "Cambridge", "Massachusetts", 12345, None,
              "617-555-0000", "line 1\nline 2"])
sheet["A10"] = "Cy"
sheet["D10"] = "Z\u00fcrich"
sheet["F10"] = 501.0
book.save(sys.argv[1])
)";

TEST(XlsxReaderTest, WorkbookOfOpenpyxlIsRead) {
  const TestFolder temporary;
  const std::string& folder = temporary.path;
  WriteFile(folder + "/make.py", std::string(kOpenpyxlScript));
  const std::string workbook = folder + "/contacts.xlsx";
  const int status = std::system(
      ("test -x /usr/bin/python3 && /usr/bin/python3 " + folder + "/make.py " + workbook).c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    GTEST_SKIP() << "no /usr/bin/python3 with openpyxl (python3-openpyxl) to write the workbook";
  }
  const ReadBack back = ReadBothWays(FileBytes(workbook));
  ASSERT_FALSE(back.refused) << back.refusal;
  EXPECT_EQ(back.malformed, "");
  EXPECT_EQ(back.unknown_columns, std::vector<std::string>{"Email"});
  ASSERT_EQ(back.contacts.size(), 3u);
  EXPECT_EQ(back.skipped, 6u);  // row 3, and rows 5 to 9
  const ListedContact& ann = back.contacts[0];
  EXPECT_EQ(ann.text[kPartFirstName], "Ann");
  EXPECT_EQ(ann.text[kPartLastName], "M\x81ller");
  EXPECT_EQ(ann.text[kPartStreet], "1 Main St");
  EXPECT_EQ(ann.text[kPartCity], "Boston");
  EXPECT_EQ(ann.text[kPartState], "MA");
  EXPECT_EQ(ann.text[kPartZipCode], "02139");
  EXPECT_EQ(ann.text[kPartZip4], "0307");
  EXPECT_EQ(ann.text[kPartPhone], "6175551234");
  EXPECT_EQ(ann.text[kPartNotes], "a & <b>");
  EXPECT_EQ(ann.where[kPartZipCode], "Contacts!F2");
  EXPECT_EQ(ann.notes, (std::vector<std::string>{"Zip Code was the number 2139, read as 02139",
                                                 "Plus 4 was the number 307, read as 0307"}));
  const ListedContact& bob = back.contacts[1];
  EXPECT_EQ(bob.start, "Contacts!A4");
  EXPECT_EQ(bob.text[kPartLastName], "");
  EXPECT_EQ(bob.text[kPartState], "Massachusetts");
  EXPECT_EQ(bob.text[kPartZipCode], "12345");
  EXPECT_EQ(bob.text[kPartPhone], "617-555-0000");
  EXPECT_EQ(bob.text[kPartNotes], "line 1\nline 2");
  EXPECT_TRUE(bob.notes.empty());
  const ListedContact& cy = back.contacts[2];
  EXPECT_EQ(cy.start, "Contacts!A10");
  EXPECT_EQ(cy.text[kPartCity], "Z\x81rich");
  EXPECT_EQ(cy.text[kPartZipCode], "00501");
}

TEST(XlsxReaderTest, WorkbookConvertedByLibreOfficeIsRead) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "LibreOffice (soffice) is not installed to convert a CSV table";
  }
  const TestFolder temporary;
  const std::string& folder = temporary.path;
  WriteFile(folder + "/contacts.csv",
            "Name,Company,Address,Address 2,Town,Postcode,Phone\n"
            "Ann Lee,\"Lee, Inc.\",1 Main St,Apt 2,K\xC3\xB6ln,02139,617 555 1234\n"
            ",,,,,,\n"
            "Bob Poe,,2 Elm St,,Cambridge,501,\n");
  const std::string command = "cd " + folder + " && soffice -env:UserInstallation=file://" +
                              folder + "/profile --headless --infilter=CSV:44,34,76 " +
                              "--convert-to xlsx --outdir " + folder + " " + folder +
                              "/contacts.csv >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const ReadBack back = ReadBothWays(FileBytes(folder + "/contacts.xlsx"));
  ASSERT_FALSE(back.refused) << back.refusal;
  EXPECT_EQ(back.malformed, "");
  ASSERT_EQ(back.contacts.size(), 2u);
  EXPECT_EQ(back.skipped, 1u);
  const ListedContact& ann = back.contacts[0];
  EXPECT_EQ(ann.text[kPartFullName], "Ann Lee");
  EXPECT_EQ(ann.text[kPartCompany], "Lee, Inc.");
  EXPECT_EQ(ann.text[kPartStreet], "1 Main St, Apt 2");
  EXPECT_EQ(ann.text[kPartCity], "K\x94ln");
  EXPECT_EQ(ann.text[kPartZipCode], "02139");
  EXPECT_EQ(ann.text[kPartPhone], "617 555 1234");
  EXPECT_EQ(ann.notes, std::vector<std::string>{"Postcode was the number 2139, read as 02139"});
  const ListedContact& bob = back.contacts[1];
  EXPECT_EQ(bob.start, "contacts!A4");  // the sheet is named after the file
  EXPECT_EQ(bob.text[kPartStreet], "2 Elm St");
  EXPECT_EQ(bob.text[kPartZipCode], "00501");
}

}  // namespace
}  // namespace pvx
