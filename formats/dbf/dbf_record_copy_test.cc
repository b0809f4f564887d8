#include "formats/dbf/dbf_record_copy.h"

#include <gtest/gtest.h>

#include <string>

#include "common/memory_file.h"
#include "formats/dbf/dbf_layout.h"
#include "formats/dbf/dbf_writer.h"
#include "tests/support/generated_contacts.h"
#include "tests/support/test_contacts.h"

namespace pvx {
namespace {

// pvxout's table of generated contact records of every byte a record may
// hold gives each record back, the lead word 0, and the record of blanks
// as blank: the copy undoes what the writer did.
TEST(CopyPvxoutRecordTest, GivesBackTheContactRecordsPvxoutWrote) {
  const std::string contacts = GeneratedContactFile(11, 500, RecordTextBytes());
  const auto count = static_cast<std::uint32_t>(contacts.size() / kRecordSize);
  MemoryInput input(contacts);
  MemoryOutput output;
  const std::string table =
      RunShowingProgress(output, [&](ProgressRow& progress) {
        return ConvertTable(input, output, count, DbfDate{2024, 5, 17}, progress);
      }).output;
  ASSERT_EQ(table.size(), kDbfHeaderSize + count * kDbfRecordSize);
  for (std::uint32_t number = 0; number < count; ++number) {
    SCOPED_TRACE(number);
    const auto* record = reinterpret_cast<const std::uint8_t*>(table.data()) + kDbfHeaderSize +
                         number * kDbfRecordSize;
    ContactRecord copied;
    const CopiedRecord what = CopyPvxoutRecord(record, copied);
    std::string expected = contacts.substr(number * kRecordSize, kRecordSize);
    expected[0] = expected[1] = '\0';
    if (number == 1) {  // the record of blanks
      EXPECT_EQ(what, CopiedRecord::kBlank);
      continue;
    }
    ASSERT_EQ(what, CopiedRecord::kCopied);
    EXPECT_EQ(std::string(copied.begin(), copied.end()), expected);
  }
}

}  // namespace
}  // namespace pvx
