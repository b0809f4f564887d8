#include "exporter/xlsx_workbook.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "common/memory_file.h"
#include "exporter/test_contacts.h"
#include "exporter/zip_parts.h"

namespace pvx {
namespace {

// libxlsxwriter's temporary files go to a folder of the test's own, which
// must be empty again after every conversion, whatever its end.
class XlsxWorkbookTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pvx-xlsx-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    const char* previous = std::getenv("TMPDIR");
    previous_ = previous ? previous : "";
    had_previous_ = previous != nullptr;
    setenv("TMPDIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    if (had_previous_) {
      setenv("TMPDIR", previous_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    std::filesystem::remove_all(folder_);
  }

  // Converts `input` into `out` as a stream or as `count` records.
  Conversion Convert(MemoryInput& input, const PosixFile& out, std::uint32_t count,
                     RecordsEnd end) {
    MemoryOutput unused;
    return RunShowingProgress(unused, [&](ProgressRow& progress) {
      return ConvertXlsx(input, out, count, kDosCodePage, progress, end);
    });
  }

  bool TemporaryFilesLeft() const { return !std::filesystem::is_empty(folder_); }

 private:
  std::string folder_;
  std::string previous_;
  bool had_previous_ = false;
};

PosixFile MemoryFile() { return PosixFile(memfd_create("workbook", MFD_CLOEXEC)); }

TEST_F(XlsxWorkbookTest, RecordsBecomeAWorkbookAndLeaveNoTemporaryFile) {
  const std::string contacts = SampleContactFile();
  MemoryInput input(contacts, 100);
  const PosixFile out = MemoryFile();
  const Conversion conversion = Convert(input, out, 4, RecordsEnd::kAtCount);
  EXPECT_EQ(conversion.result.status, ConvertStatus::kComplete);
  EXPECT_EQ(conversion.result.records, 4u);
  EXPECT_NE(conversion.transcript.find("4"), std::string::npos) << conversion.transcript;
  EXPECT_TRUE(ZipHoldsPart(SystemFiles(), out, kXlsxWorkbookPart));
  EXPECT_FALSE(TemporaryFilesLeft());
}

TEST_F(XlsxWorkbookTest, FailedConversionIsToldAndLeavesNoTemporaryFile) {
  const std::string contacts = SampleContactFile();
  const struct {
    const char* name;
    std::string input;
    std::uint32_t count;
    RecordsEnd end;
    int read_fails_on_call;
    const char* out;  // a file to write to, or nothing for a file in memory
    ConvertStatus status;
  } kCases[] = {
      {"a failed read", contacts, 4, RecordsEnd::kAtCount, 2, nullptr, ConvertStatus::kReadFailed},
      {"a file cut short", contacts.substr(0, 3 * kRecordSize), 4, RecordsEnd::kAtCount, 0, nullptr,
       ConvertStatus::kReadFailed},
      {"a stream that ends inside a record", contacts.substr(0, 100), kXlsxMostRecords,
       RecordsEnd::kAtEndOfStream, 0, nullptr, ConvertStatus::kNotWholeRecords},
      {"a stream of more records than asked for", contacts, 3, RecordsEnd::kAtEndOfStream, 0,
       nullptr, ConvertStatus::kTooManyRecords},
      {"a full disk", contacts, 4, RecordsEnd::kAtCount, 0, "/dev/full",
       ConvertStatus::kWriteFailed},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MemoryInput input(c.input, 100);
    if (c.read_fails_on_call != 0) input.FailOnCall(c.read_fails_on_call, EIO);
    const PosixFile out = c.out ? PosixFile(open(c.out, O_WRONLY | O_CLOEXEC)) : MemoryFile();
    ASSERT_TRUE(out.is_open());
    const ConvertResult result = Convert(input, out, c.count, c.end).result;
    EXPECT_EQ(result.status, c.status);
    if (c.status == ConvertStatus::kWriteFailed || c.status == ConvertStatus::kReadFailed) {
      EXPECT_EQ(result.error, c.out ? ENOSPC : c.read_fails_on_call != 0 ? EIO : 0);
    }
    EXPECT_FALSE(TemporaryFilesLeft());
  }
}

}  // namespace
}  // namespace pvx
