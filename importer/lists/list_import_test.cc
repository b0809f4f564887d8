#include "importer/lists/list_import.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/little_endian.h"
#include "common/memory_file.h"
#include "formats/dbf/dbf_layout.h"
#include "formats/dbf/dbf_reader.h"
#include "formats/dbf/dbf_writer.h"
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

struct Imported {
  ImportResult result;
  std::string records;
  std::string report;
  std::uint64_t skipped = 0;
  std::uint64_t deleted = 0;
  std::string malformed;
};

// Imports `table` after 3 records, with a report, on `cpus` CPUs; the write
// numbered `failing_write` (from 1) fails when it is not 0.
Imported Import(const std::string& table, int cpus, int failing_write = 0) {
  static const StateTable states = InstalledStates();
  MemoryInput input(table);
  DbfListOpening opening = OpenDbfList(input);
  EXPECT_NE(opening.reader, nullptr) << opening.refusal;
  MemoryOutput out;
  if (failing_write != 0) out.FailOnCall(failing_write, ENOSPC);
  MemoryOutput errors;
  MemoryOutput screen;
  Imported imported;
  {
    Console console(screen, false);
    ProgressRow progress(console, 14, 14, " ", " ");
    LabelReport report("T.DBF", errors, "contact");
    BufferedWriter writer(out, 64 * kRecordSize);
    imported.result = ImportList(*opening.reader, states, 3, writer, progress, &report, cpus);
    if (imported.result.status == ImportStatus::kDone) writer.Flush();
    report.Flush();
  }
  imported.records = out.bytes();
  imported.report = errors.bytes();
  imported.skipped = opening.reader->skipped();
  imported.deleted = opening.reader->deleted();
  imported.malformed = opening.reader->malformed();
  return imported;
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
}

// A table read in chunks on several threads gives the records, the report,
// the counts and the end of a reading on one: whole, cut inside a record,
// and with a write that fails in the middle. Its texts hold NULs and Ctrl-Zs,
// so that notes are told, and it spans many chunks.
TEST(ImportListTest, AChunkedReadingOnSeveralThreadsIsTheReadingOnOne) {
  std::string alphabet = std::string("abc XYZ 0123456789-\t\x01\x1a\0", 23);
  alphabet += std::string(40, 'e');
  const std::string table = TableOf(GeneratedContactFile(5, 9000, alphabet));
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

}  // namespace
}  // namespace pvx
