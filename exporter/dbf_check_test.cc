#include "exporter/dbf_check.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "common/posix_file.h"
#include "common/recording_files.h"
#include "exporter/dbf_table.h"

namespace pvx {
namespace {

// A table of `records` records as pvxout writes it.
std::string PvxoutTable(std::uint32_t records) {
  const DbfHeader header = StampHeader({2024, 2, 29}, records);
  return std::string(header.begin(), header.end()) + std::string(records * kDbfRecordSize, ' ');
}

// A table of another program's: `fields` fields of 10 bytes, `records` records, and
// `padding` bytes after the terminator inside the header.
std::string OtherTable(std::uint8_t version, int fields, std::uint32_t records, int padding = 0) {
  const std::size_t header_size = 32 + 32 * fields + 1 + padding;
  const std::size_t record_size = 1 + 10 * fields;
  std::string table(header_size, '\0');
  table[0] = static_cast<char>(version);
  table[4] = static_cast<char>(records);
  table[8] = static_cast<char>(header_size);
  table[9] = static_cast<char>(header_size >> 8);
  table[10] = static_cast<char>(record_size);
  for (int n = 1; n <= fields; ++n) {
    table.replace(32 * n, 2, "F" + std::to_string(n % 10));
    table[32 * n + 11] = 'C';
    table[32 * n + 16] = 10;
  }
  table[32 + 32 * fields] = 0x0D;
  return table + std::string(records * record_size, 'x');
}

PosixFile InMemory(const std::string& bytes) {
  PosixFile file(memfd_create("table", MFD_CLOEXEC));
  EXPECT_EQ(write(file.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return file;
}

bool Check(const std::string& bytes) { return IsDbaseTable(SystemFiles(), InMemory(bytes)); }

TEST(DbfCheckTest, TablesAreToldFromFilesThatOnlyLookLikeThem) {
  const std::string table = PvxoutTable(3);
  std::string other_version = table;
  other_version[0] = 0x30;  // a later program's table, with a longer header
  std::string no_terminator = table;
  no_terminator[384] = ' ';
  std::string contacts(53 * kRecordSize, ' ');
  contacts[0] = 0x03;
  std::string more_records = table;
  more_records[4] = 4;
  const struct {
    const char* name;
    std::string bytes;
    bool is_table;
  } kCases[] = {
      {"pvxout's table", table, true},
      {"pvxout's table of no record", PvxoutTable(0), true},
      {"with an end-of-file mark", table + "\x1A", true},
      {"another program's, with a memo file", OtherTable(0x83, 2, 5), true},
      {"a header with a byte after the terminator", OtherTable(0x03, 1, 2, 1), true},
      {"one byte more that is no end-of-file mark", table + " ", false},
      {"two bytes more", table + "\x1A\x1A", false},
      {"cut short", table.substr(0, table.size() - 1), false},
      {"more records counted than there are", more_records, false},
      {"another version byte", other_version, false},
      {"no terminator", no_terminator, false},
      {"a header of no field", OtherTable(0x03, 0, 2), false},
      {"records of the flag alone", OtherTable(0x03, 1, 0).replace(10, 1, 1, '\x01'), false},
      // Contact records whose lead word starts with the version byte.
      {"contact records", contacts, false},
      {"a text file", std::string(400, 'a'), false},
      {"a descriptor cut short", table.substr(0, 31), false},
      {"an empty file", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Check(c.bytes), c.is_table);
  }
}

TEST(DbfCheckTest, TableThatCannotBeReadOrMeasuredIsNoTable) {
  const PosixFile table = InMemory(PvxoutTable(3));
  ASSERT_TRUE(IsDbaseTable(SystemFiles(), table));
  using Kind = RecordingFiles::Kind;
  for (const Kind kind : {Kind::kStatFile, Kind::kReadAt}) {
    for (int call = 1; call <= (kind == Kind::kReadAt ? 2 : 1); ++call) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(kind) << " call " << call);
      RecordingFiles files;
      files.FailOnCall(kind, call, EIO);
      EXPECT_FALSE(IsDbaseTable(files, table));
    }
  }
}

}  // namespace
}  // namespace pvx
