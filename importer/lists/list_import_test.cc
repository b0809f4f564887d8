#include "importer/lists/list_import.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <random>
#include <string>

#include "common/little_endian.h"
#include "common/memory_file.h"
#include "formats/csv/csv_reader.h"
#include "formats/dbf/dbf_layout.h"
#include "formats/dbf/dbf_reader.h"
#include "formats/dbf/dbf_writer.h"
#include "formats/vcard/vcard_file.h"
#include "formats/vcard/vcard_reader.h"
#include "formats/xlsx/xlsx_reader.h"
#include "formats/xlsx/xlsx_workbook.h"
#include "importer/lists/listed_record.h"
#include "tests/label_test_support.h"
#include "tests/support/generated_contacts.h"
#include "tests/support/test_contacts.h"

namespace pvx {
namespace {

// pvxout's table of `contacts` (records), with every seventh record marked
// deleted, so that a reading has contacts, blank records and deleted ones to
// pass over.
std::string TableOf(const std::string& contacts) {
  MemoryInput input(contacts);
  MemoryOutput output;
  std::string table =
      RunShowingProgress(output, [&](ProgressRow& progress) {
        return ConvertTable(input, output,
                            static_cast<std::uint32_t>(contacts.size() / kRecordSize),
                            DbfDate{2024, 5, 17}, progress);
      }).output;
  const std::size_t header =
      DecodeFixed16(reinterpret_cast<const std::uint8_t*>(table.data()) + kDbfHeaderSizeAt);
  for (std::size_t at = header; at + kDbfRecordSize <= table.size(); at += 7 * kDbfRecordSize) {
    table[at] = '*';
  }
  return table;
}

// Letters for generated contacts whose texts hold NULs and Ctrl-Zs, so that notes are told.
std::string NotedAlphabet() {
  return std::string("abc XYZ 0123456789-\t\x01\x1a\0", 23) + std::string(40, 'e');
}

struct Imported {
  ImportResult result;
  std::string records;
  std::string report;
  std::uint64_t skipped = 0;
  std::uint64_t deleted = 0;
  std::string malformed;
  int error = 0;
  std::vector<std::string> unknown_columns;
  std::string letters;  // the converted letters, counted
};

// What `letters` counted, in words that tell every count apart.
std::string CountsOf(const LetterCounts* letters) {
  if (letters == nullptr) return "";
  std::string words = std::to_string(letters->utf8_letters) + " utf-8, " +
                      std::to_string(letters->code_page_437_bytes) + " cp437, " +
                      std::to_string(letters->base_letters) + " base, " +
                      std::to_string(letters->unknown_letters) + " unknown:";
  for (const ReplacedLetter& letter : letters->replaced) {
    words += " " + std::to_string(letter.letter) + ">" + std::to_string(letter.written.byte) + "x" +
             std::to_string(letter.count);
  }
  return words;
}

// Imports the contacts of `list` after 3 records, with a report, on `cpus`
// CPUs; the write numbered `failing_write` (from 1) fails when it is not 0.
Imported ImportWith(ContactListReader& list, int cpus, int failing_write) {
  static const StateTable states = InstalledStates();
  MemoryOutput out;
  if (failing_write != 0) out.FailOnCall(failing_write, ENOSPC);
  MemoryOutput errors;
  MemoryOutput screen;
  Imported imported;
  {
    Console console(screen, false);
    ProgressRow progress(console, 14, 14, " ", " ");
    LabelReport report("T", errors, "contact");
    BufferedWriter writer(out, 64 * kRecordSize);
    imported.result = ImportList(list, states, 3, writer, progress, &report, cpus);
    if (imported.result.status == ImportStatus::kDone) writer.Flush();
    report.Flush();
  }
  imported.records = out.bytes();
  imported.report = errors.bytes();
  imported.skipped = list.skipped();
  imported.malformed = list.malformed();
  imported.error = list.error();
  imported.unknown_columns = list.unknown_columns();
  imported.letters = CountsOf(list.converted_letters());
  return imported;
}

Imported Import(const std::string& table, int cpus, int failing_write = 0) {
  MemoryInput input(table);
  DbfListOpening opening = OpenDbfList(input);
  EXPECT_NE(opening.reader, nullptr) << opening.refusal;
  Imported imported = ImportWith(*opening.reader, cpus, failing_write);
  imported.deleted = opening.reader->deleted();
  return imported;
}

// Imports `csv`, whose reads fail with EIO after `readable` bytes.
Imported ImportCsv(const std::string& csv, int cpus, std::size_t readable = SIZE_MAX) {
  MemoryInput input(csv, 4096);
  if (readable != SIZE_MAX) input.FailAfterBytes(readable, EIO);
  CsvListOpening opening = OpenCsvList(input);
  EXPECT_NE(opening.reader, nullptr) << opening.refusal;
  return ImportWith(*opening.reader, cpus, 0);
}

void ExpectSameImport(const Imported& chunked, const Imported& plain) {
  EXPECT_EQ(chunked.result.status, plain.result.status);
  EXPECT_EQ(chunked.result.error, plain.result.error);
  EXPECT_EQ(chunked.result.record_number, plain.result.record_number);
  EXPECT_EQ(chunked.result.noted, plain.result.noted);
  EXPECT_EQ(chunked.records, plain.records);
  EXPECT_EQ(chunked.report, plain.report);
  // What was passed over is told only of a list read to its end.
  if (plain.result.status != ImportStatus::kWriteFailed) {
    EXPECT_EQ(chunked.skipped, plain.skipped);
    EXPECT_EQ(chunked.deleted, plain.deleted);
  }
  EXPECT_EQ(chunked.malformed, plain.malformed);
  EXPECT_EQ(chunked.error, plain.error);
  EXPECT_EQ(chunked.unknown_columns, plain.unknown_columns);
  EXPECT_EQ(chunked.letters, plain.letters);
}

// A table read in chunks on several threads gives the records, the report,
// the counts and the end of a reading on one: whole, cut inside a record,
// and with a write that fails in the middle. Its texts hold NULs and Ctrl-Zs,
// so that notes are told, and it spans many chunks.
TEST(ImportListTest, AChunkedReadingOnSeveralThreadsIsTheReadingOnOne) {
  const std::string table = TableOf(GeneratedContactFile(5, 9000, NotedAlphabet()));
  struct Case {
    const char* what;
    std::string table;
    int failing_write;
  };
  const Case cases[] = {
      {"the whole table", table, 0},
      {"a table that ends inside a record", table.substr(0, table.size() - 100), 0},
      {"a write that fails", table, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Imported plain = Import(c.table, 1, c.failing_write);
    ASSERT_GT(plain.result.record_number, 3 + 100);
    EXPECT_GT(plain.result.noted, 0u);
    EXPECT_GT(plain.deleted, 0u);
    for (const int cpus : {2, 3, 16}) {
      SCOPED_TRACE(cpus);
      ExpectSameImport(Import(c.table, cpus, c.failing_write), plain);
    }
  }
}

// `rows` rows of a CSV table in every shape its cells take: quoted cells
// with separators, doubled quotes and line ends of each kind inside, stray
// quotes, cells behind a closing quote, rows of nothing, rows with more or
// fewer cells than the header, CR LF, LF and CR alone ending rows, and a
// NUL or Ctrl-Z now and then so that notes are told.
std::string MixedRows(unsigned seed, std::size_t rows, char separator) {
  std::mt19937 random(seed);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::string sep(1, separator);
  const std::string cells[] = {"Smith",
                               "",
                               "  ",
                               "\"Lee" + sep + " Ann\"",
                               "\"say \"\"hi\"\"" + sep + " then\r\nbye\"",
                               "\"two\r\nlines\"",
                               "\"cr\ralone\"",
                               "\"lf\nalone\"",
                               "a\"b",
                               "\"closed\"behind",
                               std::string("nul\0", 4),
                               "z\x1a",
                               "\"\"",
                               "12 Main St"};
  const std::string ends[] = {"\r\n", "\n", "\r"};
  std::string csv;
  for (std::size_t row = 0; row < rows; ++row) {
    const std::size_t count = 1 + pick(7);
    for (std::size_t cell = 0; cell < count; ++cell) {
      csv += (cell > 0 ? sep : "") + cells[pick(std::size(cells))];
    }
    csv += ends[pick(std::size(ends))];
  }
  return csv;
}

std::string MixedCsv(unsigned seed, std::size_t rows, char separator) {
  const std::string sep(1, separator);
  return "LAST_NAME" + sep + "FIRST_NAME" + sep + "STREET" + sep + "CITY" + sep + "NOTES\r\n" +
         MixedRows(seed, rows, separator);
}

// A CSV table read in chunks of whole rows on several threads gives what a
// reading cell by cell on one gives: for every separator; with a row longer
// than a chunk holds in the middle; with a quoted cell the file ends inside;
// with a last row that has no line end; and with a read that fails.
TEST(ImportListTest, AChunkedCsvReadingOnSeveralThreadsIsTheReadingOnOne) {
  const std::string mixed = MixedCsv(11, 6000, ',');
  const std::string long_row = "Long,\"" + std::string(1500000, 'x') + "\"\r\n";
  struct Case {
    const char* what;
    std::string csv;
    std::size_t readable;
  };
  const Case cases[] = {
      {"commas", mixed, SIZE_MAX},
      {"semicolons", MixedCsv(12, 6000, ';'), SIZE_MAX},
      {"tabs", MixedCsv(13, 6000, '\t'), SIZE_MAX},
      {"a row longer than a chunk", MixedCsv(14, 3000, ',') + long_row + MixedRows(15, 3000, ','),
       SIZE_MAX},
      {"a quoted cell the file ends inside", mixed + "Last,\"never ends\r\nat all", SIZE_MAX},
      {"a last row without a line end", mixed + "Last,First\r\nOne,Two", SIZE_MAX},
      {"a read that fails", mixed, mixed.size() / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Imported plain = ImportCsv(c.csv, 1, c.readable);
    ASSERT_GT(plain.result.record_number, 3 + 1000);
    EXPECT_GT(plain.result.noted, 0u);
    EXPECT_GT(plain.skipped, 0u);
    for (const int cpus : {2, 5}) {
      SCOPED_TRACE(cpus);
      ExpectSameImport(ImportCsv(c.csv, cpus, c.readable), plain);
    }
  }
}

// pvxout's workbook of `contacts` (records).
std::string WorkbookOf(const std::string& contacts) {
  MemoryInput input(contacts);
  MemoryOutput output;
  return RunShowingProgress(output,
                            [&](ProgressRow& progress) {
                              return ConvertXlsx(
                                  input, output,
                                  static_cast<std::uint32_t>(contacts.size() / kRecordSize),
                                  kDosCodePage, progress, RecordsEnd::kAtCount, XlsxOptions{});
                            })
      .output;
}

// Imports `workbook`, its rows parsed on `workers` threads.
Imported ImportWorkbook(const std::string& workbook, std::size_t workers, int cpus,
                        int failing_write) {
  const PosixFile file(memfd_create("workbook", MFD_CLOEXEC));
  EXPECT_EQ(write(file.fd(), workbook.data(), workbook.size()),
            static_cast<ssize_t>(workbook.size()));
  std::string refusal;
  const std::unique_ptr<XlsxListReader> reader =
      OpenXlsxList(SystemFiles(), file, "", &refusal, workers);
  EXPECT_NE(reader, nullptr) << refusal;
  return reader == nullptr ? Imported{} : ImportWith(*reader, cpus, failing_write);
}

// A workbook whose contacts its reader's workers made, read in chunks on
// several threads, gives what its reading on one gives: whole, and with a
// write that fails in the middle.
TEST(ImportListTest, AChunkedWorkbookReadingOnSeveralThreadsIsTheReadingOnOne) {
  const std::string workbook = WorkbookOf(GeneratedContactFile(6, 9000, NotedAlphabet()));
  for (const int failing_write : {0, 9}) {
    SCOPED_TRACE(failing_write);
    const Imported plain = ImportWorkbook(workbook, 0, 1, failing_write);
    ASSERT_GT(plain.result.record_number, 3 + 100);
    EXPECT_GT(plain.result.noted, 0u);
    for (const int cpus : {2, 5}) {
      SCOPED_TRACE(cpus);
      ExpectSameImport(ImportWorkbook(workbook, 3, cpus, failing_write), plain);
    }
  }
}

// Imports `cards`, whose reads fail with EIO after `readable` bytes.
Imported ImportVcards(const std::string& cards, int cpus, std::size_t readable = SIZE_MAX) {
  MemoryInput input(cards, 5000);
  if (readable != SIZE_MAX) input.FailAfterBytes(readable, EIO);
  VcardListReader reader(input);
  return ImportWith(reader, cpus, 0);
}

// Cards of 2.1 and 4.0 that give each thing the reader tells of: quoted-
// printable soft line breaks and charsets, converted letters, folded lines,
// properties that name no part (`unknown` a different one in each), a card
// that holds nothing, one without an address, lower case and empty lines.
std::string MixedCards(int unknown) {
  const std::string x = "X-" + std::to_string(unknown);
  return "BEGIN:VCARD\r\nVERSION:2.1\r\n"
         "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen=\r\n"
         ";Karl\r\n"
         "ORG;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:Caf=E9 =C5=\r\n=\r\n=CF\r\n"
         "NOTE;QUOTED-PRINTABLE:soft =\r\nEND:VCARD\r\n"
         "ADR;HOME:;;1 Elm St;Boston;MA;02139-4307;Canada\r\n" +
         x +
         ":a\r\nEND:VCARD\r\n\r\n"
         "begin:vcard\nversion:4.0\nfn:Jos\x82 Garc\xA1\n"
         "note;charset=windows-1252;encoding=quoted-printable:=E9=9C\n"
         "adr;type=\"work,pref\":;;2 W\n  Ave;Chicago;IL;60601;\n"
         "tel;value=uri:tel:+1-555-555-0001\n"
         "EMAIL:a@example.com\nX-B:b\n \nend:vcard\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nUID:x\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nN:Doe;Jo\r\n" +
         x +
         ":b\r\n"
         "NOTE:a line that is no property next\r\nnone\r\nEND:VCARD\r\n";
}

// vCards read in chunks of whole cards on several threads give what a
// reading one card at a time on one gives, with the same report, counts,
// unknown properties and converted letters: pvxout's cards; cards of 2.1 and
// 4.0; and with what ends the chunks in the middle (a card inside a card, an
// END:VCARD folded on, a soft line break on an empty line, a card longer
// than a chunk holds, text outside a card), a file that ends inside a card
// or without a line end, and a read that fails.
TEST(ImportListTest, AChunkedVcardReadingOnSeveralThreadsIsTheReadingOnOne) {
  const std::string records = GeneratedContactFile(16, 5000, RecordTextBytes());
  const Conversion pvxout = RunConverter(&ConvertVcards, records, kDosCodePage);
  ASSERT_EQ(pvxout.result.status, ConvertStatus::kComplete);
  std::string mixed;
  for (int card = 0; card < 1500; ++card) mixed += MixedCards(card % 100);
  const std::string half = mixed.substr(0, mixed.size() / 2);
  const std::string rest = mixed.substr(mixed.size() / 2);
  const std::string head = half.substr(0, half.rfind("BEGIN:VCARD\r\nVERSION:2.1"));
  const std::string tail = half.substr(head.size()) + rest;
  // Closes a card that an END:VCARD before it did not end.
  const std::string inner = "BEGIN:VCARD\r\nN:In\r\nEND:VCARD\r\nEND:VCARD\r\n";
  const std::string long_card =
      "BEGIN:VCARD\r\nN:Long;Card\r\n" + std::string(30000, 'x').insert(0, "NOTE:") + "\r\n";
  std::string many_lines = "BEGIN:VCARD\r\nN:Many;Lines\r\n";
  while (many_lines.size() < 1500000) many_lines += "X-LINE:" + std::string(60, 'y') + "\r\n";
  const struct {
    const char* what;
    std::string cards;
    std::size_t readable;
  } kCases[] = {
      {"pvxout's cards", pvxout.output, SIZE_MAX},
      {"2.1 and 4.0", mixed, SIZE_MAX},
      {"a card inside a card",
       head +
           "BEGIN:VCARD\r\nN:Agent\r\nAGENT:\r\nBEGIN:VCARD\r\nN:In\r\nEND:VCARD\r\nEND:VCARD\r\n" +
           tail,
       SIZE_MAX},
      {"an END:VCARD folded", head + "BEGIN:VCARD\r\nN:Fold\r\nEND:VC\r\n ARD\r\n" + tail,
       SIZE_MAX},
      {"an END:VCARD folded on",
       head + "BEGIN:VCARD\r\nN:Fold\r\nEND:VCARD\r\n x\r\n" + inner + tail, SIZE_MAX},
      {"a soft line break on an empty line",
       head + "BEGIN:VCARD\r\nNOTE;QUOTED-PRINTABLE:a==\r\n\r\nEND:VCARD\r\n" + inner + tail,
       SIZE_MAX},
      {"a property longer than the reader keeps", head + long_card + "END:VCARD\r\n" + tail,
       SIZE_MAX},
      {"a card longer than a chunk", head + many_lines + "END:VCARD\r\n" + tail, SIZE_MAX},
      {"text outside a card", head + "Name: Ann\r\n" + tail, SIZE_MAX},
      {"a file that ends inside a card", head + "BEGIN:VCARD\r\nN:Doe;Jo\r\n", SIZE_MAX},
      {"a last line without a line end", mixed + "BEGIN:VCARD\r\nN:Doe;Jo\r\nEND:VCARD", SIZE_MAX},
      {"a read that fails", mixed, mixed.size() / 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const Imported plain = ImportVcards(c.cards, 1, c.readable);
    ASSERT_GT(plain.result.record_number, 3 + 2000);
    EXPECT_GT(plain.result.noted, 0u);
    for (const int cpus : {2, 5}) {
      SCOPED_TRACE(cpus);
      ExpectSameImport(ImportVcards(c.cards, cpus, c.readable), plain);
    }
  }
}

// The records of `table` made as a list worker makes them, each record
// moved straight into its contact record where the chunk's reader can
// (ChunkContacts::NextRecord) when `move` is set, else each made of its
// contact (BuildListedRecord): the records, the notes of each, the counts.
struct MadeRecords {
  std::string records;
  std::vector<std::string> notes;  // "record: where: words"
  std::uint64_t skipped = 0;
  std::uint64_t deleted = 0;
  std::uint64_t moved = 0;
};

MadeRecords MakeTableRecords(const std::string& table, bool move) {
  static const StateTable states = InstalledStates();
  MemoryInput input(table);
  DbfListOpening opening = OpenDbfList(input);
  MadeRecords made;
  EXPECT_NE(opening.reader, nullptr) << opening.refusal;
  if (!opening.reader) return made;
  ChunkedContactList* const chunked = opening.reader->chunked();
  if (chunked == nullptr) {
    ADD_FAILURE() << "a table in code page 437 is read in chunks";
    return made;
  }
  ContactChunk chunk;
  chunked->ReadChunk(chunk, SIZE_MAX);
  const std::unique_ptr<ChunkContacts> contacts = chunked->ChunkReader();
  contacts->Begin(chunk);
  ListedContact contact;
  ContactRecord record;
  std::vector<ListedNote> notes;
  for (std::size_t number = 1;; ++number) {
    if (move && contacts->NextRecord(record)) {
      ++made.moved;
    } else if (contacts->Next(contact)) {
      notes.clear();
      BuildListedRecord(contact, states, record, notes);
      for (const std::string& words : contact.notes) {
        made.notes.push_back(std::to_string(number) + ": " + contact.start + ": " + words);
      }
      for (const ListedNote& note : notes) {
        made.notes.push_back(std::to_string(number) + ": " + note.where + ": " + note.words);
      }
    } else {
      break;
    }
    made.records.append(record.begin(), record.end());
  }
  contacts->End();
  made.skipped = chunk.skipped;
  made.deleted = chunk.deleted;
  return made;
}

void ExpectSameRecords(const MadeRecords& moved, const MadeRecords& made) {
  EXPECT_EQ(made.moved, 0u);
  EXPECT_EQ(moved.records, made.records);
  EXPECT_EQ(moved.notes, made.notes);
  EXPECT_EQ(moved.skipped, made.skipped);
  EXPECT_EQ(moved.deleted, made.deleted);
}

// Every byte value, the line ends, NUL and Ctrl-Z among them.
std::string EveryByte() {
  std::string bytes;
  for (int byte = 0; byte <= 0xFF; ++byte) bytes += static_cast<char>(byte);
  return bytes;
}

// The records of pvxout's own table moved straight are those made of their
// contacts, byte for byte, with the same notes and counts, on generated
// tables of every byte a record may hold (each contact moved straight), of
// texts with NULs and Ctrl-Zs, and of every byte value (each record holding
// one made of its contact).
TEST(ImportListTest, TableRecordsMovedStraightAreTheRecordsMadeOfTheirContacts) {
  struct Case {
    const char* what;
    std::string alphabet;
    bool each_moved;
  };
  const Case cases[] = {
      {"the bytes of a record", RecordTextBytes(), true},
      {"texts with NULs and Ctrl-Zs", NotedAlphabet(), false},
      {"every byte", EveryByte(), false},
  };
  for (const Case& c : cases) {
    for (const unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(testing::Message() << c.what << ", seed " << seed);
      const std::string table = TableOf(GeneratedContactFile(seed, 3000, c.alphabet));
      const MadeRecords made = MakeTableRecords(table, false);
      const MadeRecords moved = MakeTableRecords(table, true);
      ExpectSameRecords(moved, made);
      EXPECT_GT(made.deleted, 0u);
      EXPECT_GT(made.skipped, 0u);
      const std::uint64_t records = made.records.size() / kRecordSize;
      if (c.each_moved) {
        EXPECT_EQ(moved.moved, records);
      } else {
        EXPECT_GT(moved.moved, 0u);
        EXPECT_LT(moved.moved, records);
      }
    }
  }
}

// pvxout's table of three contacts, each with every field filled.
std::string ThreeContactsTable() {
  const TestContact full{"Public",    "John Q.", "Acme, Inc.", "a note", "XMAS", "6175551234",
                         "1 Main St", "Boston",  "MA",         "02134",  "1234"};
  const std::string contacts = ContactFile({full, full, full});
  MemoryInput input(contacts);
  MemoryOutput output;
  return RunShowingProgress(output,
                            [&](ProgressRow& progress) {
                              return ConvertTable(input, output, 3, DbfDate{2024, 5, 17}, progress);
                            })
      .output;
}

// A record of pvxout's table is moved straight only where its bytes stand in
// the contact record as they are; any other goes through its contact, which
// mends it, passes it over or takes its telephone number apart, and the
// records, the notes, the counts and the import are the same either way.
TEST(ImportListTest, ATableRecordThatPvxinMendsIsMadeOfItsContact) {
  // The last of three records, so that no record behind it is read with it.
  constexpr std::size_t kLast = kDbfHeaderSize + 2 * kDbfRecordSize;
  const auto field = [](ColumnIndex column) { return kLast + DbfFieldOffset(column); };
  struct Case {
    const char* what;
    std::size_t at;
    std::string bytes;
    bool moved;
  };
  const Case cases[] = {
      {"as pvxout wrote it", field(kOutCity), "Boston", true},
      {"a tab", field(kOutNotes) + 1, "\t", true},
      {"an escape, a DEL and 0xFF", field(kOutCompany), "\x1b\x7f\xff", true},
      {"a telephone number of blanks", field(kOutPhone), "   -   -    ", true},
      {"a NUL", field(kOutLastName) + 3, std::string(1, '\0'), false},
      {"a CR LF", field(kOutStreet) + 2, "\r\n", false},
      {"an LF", field(kOutCity), "\n", false},
      {"a Ctrl-Z", field(kOutZip4) + 3, "\x1a", false},
      {"a deleted record", kLast, "*", false},
      {"another flag", kLast, "X", false},
      {"a telephone number without dashes", field(kOutPhone), "6175551234  ", false},
      {"a telephone number dashed elsewhere", field(kOutPhone), "61-7555-1234", false},
      {"a record of blanks", kLast + 1, std::string(kDbfRecordSize - 1, ' '), false},
      {"blanks but the dashes", kLast + 1,
       std::string(DbfFieldOffset(kOutPhone) - 1, ' ') + "   -   -" +
           std::string(kDbfRecordSize - DbfFieldOffset(kOutPhone) - 8, ' '),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string table = ThreeContactsTable();
    table.replace(c.at, c.bytes.size(), c.bytes);
    const MadeRecords moved = MakeTableRecords(table, true);
    ExpectSameRecords(moved, MakeTableRecords(table, false));
    EXPECT_EQ(moved.moved, c.moved ? 3u : 2u);
    ExpectSameImport(Import(table, 4), Import(table, 1));
  }
}

struct TableField {
  std::string name;
  char type;
  std::size_t length;
};

// A table in code page `driver` of `fields`, holding `rows`, each a text for
// each field, put from the left.
std::string LaidOutTable(std::uint8_t driver, const std::vector<TableField>& fields,
                         const std::vector<std::vector<std::string>>& rows) {
  std::size_t record_size = 1;
  for (const TableField& f : fields) record_size += f.length;
  std::string table(kDbfDescriptorSize * (fields.size() + 1) + 1, '\0');
  auto* header = reinterpret_cast<std::uint8_t*>(table.data());
  header[kDbfVersionAt] = kDbfVersion;
  EncodeFixed32(header + kDbfCountAt, static_cast<std::uint32_t>(rows.size()));
  EncodeFixed16(header + kDbfHeaderSizeAt, static_cast<std::uint16_t>(table.size()));
  EncodeFixed16(header + kDbfRecordSizeAt, static_cast<std::uint16_t>(record_size));
  header[kDbfLanguageDriverAt] = driver;
  for (std::size_t n = 0; n < fields.size(); ++n) {
    const std::size_t at = kDbfDescriptorSize * (n + 1);
    table.replace(at, fields[n].name.size(), fields[n].name);
    table[at + kDbfFieldTypeAt] = fields[n].type;
    table[at + kDbfFieldLengthAt] = static_cast<char>(fields[n].length);
  }
  table.back() = static_cast<char>(kDbfHeaderTerminator);
  for (const std::vector<std::string>& row : rows) {
    table += ' ';
    for (std::size_t n = 0; n < fields.size(); ++n) {
      table += row[n] + std::string(fields[n].length - row[n].size(), ' ');
    }
  }
  return table;
}

// A table whose fields or code page are not pvxout's has every record made
// of its contact: the ZIP+4 in the ZIP code's field, a state's name, a full
// name are taken apart, the text converted, as a record of pvxout's layout
// never needs; the import is the same on one thread and on several.
TEST(ImportListTest, ATableNotLaidOutAsPvxoutsIsMadeOfItsContacts) {
  std::vector<TableField> pvxouts;
  std::vector<std::string> row;
  const std::string texts[] = {"Public", "John",  "Acme", "617-555-1234", "1 Main St", "Boston",
                               "MA",     "02134", "1234", "XMAS",         "a note"};
  for (std::size_t n = 0; n < kDbfFields.size(); ++n) {
    pvxouts.push_back({std::string(kDbfFields[n].name), 'C', kDbfFields[n].length});
    row.push_back(texts[n]);
  }
  struct Case {
    const char* what;
    std::uint8_t driver;
    std::vector<TableField> fields;
    std::vector<std::string> row;
    std::uint64_t moved;
  };
  std::vector<Case> cases = {
      {"pvxout's own", 0x00, pvxouts, row, 2},
      {"code page 437 named", 0x01, pvxouts, row, 2},
  };
  const auto with = [&](const char* what, std::size_t n, TableField f, std::string text) {
    Case c{what, 0x00, pvxouts, row, 0};
    c.fields[n] = std::move(f);
    c.row[n] = std::move(text);
    cases.push_back(std::move(c));
  };
  with("a ZIP code with its ZIP+4", kOutZipCode, {"ZIP_CODE", 'C', 10}, "02139-4307");
  with("a state's name", kOutState, {"STATE", 'C', 14}, "Massachusetts");
  with("a full name", kOutLastName, {"NAME", 'C', 20}, "John Q. Public");
  with("a ZIP code as a number", kOutZipCode, {"ZIP_CODE", 'N', 5}, "2139");
  with("a longer note", kOutNotes, {"NOTES", 'C', 70}, std::string(65, 'n'));
  with("a field of its own", kOutMailList, {"REMARKS", 'C', 10}, "remark");
  cases.push_back({"code page 850", 0x02, pvxouts, row, 0});
  Case swapped{"another order", 0x00, pvxouts, row, 0};
  std::swap(swapped.fields[kOutLastName], swapped.fields[kOutFirstName]);
  cases.push_back(swapped);
  Case traded{"widths traded, the record's length kept", 0x00, pvxouts, row, 0};
  traded.fields[kOutLastName].length = 25;
  traded.fields[kOutFirstName].length = 15;
  traded.row[kOutLastName] = "Featherstonehaugh-Smythe";
  cases.push_back(traded);
  Case longer{"an extra field", 0x00, pvxouts, row, 0};
  longer.fields.push_back({"EXTRA", 'C', 3});
  longer.row.push_back("x");
  cases.push_back(longer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string table = LaidOutTable(c.driver, c.fields, {c.row, c.row});
    if (c.driver == 0x02) {
      // Its text is converted, on the one thread that reads it.
      MemoryInput input(table);
      EXPECT_EQ(OpenDbfList(input).reader->chunked(), nullptr);
    } else {
      const MadeRecords moved = MakeTableRecords(table, true);
      ExpectSameRecords(moved, MakeTableRecords(table, false));
      EXPECT_EQ(moved.moved, c.moved);
    }
    ExpectSameImport(Import(table, 4), Import(table, 1));
  }
}

}  // namespace
}  // namespace pvx
