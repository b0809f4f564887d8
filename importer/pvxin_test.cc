#include "importer/pvxin.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/memory_file.h"

namespace pvx {
namespace {

TEST(FatalMessageTest, EachErrnoHasItsMessageAndTheRestAreDeviceErrors) {
  const std::pair<int, std::string_view> cases[] = {
      {ENOENT, "Path not found"},
      {ENOTDIR, "Path not found"},
      {EACCES, "Path/File access error"},
      {EPERM, "Path/File access error"},
      {EISDIR, "Path/File access error"},
      {EROFS, "Permission denied"},
      {ETXTBSY, "Permission denied"},
      {EBUSY, "Permission denied"},
      {EMFILE, "Too many files"},
      {ENFILE, "Too many files"},
      {ENOSPC, "Disk full"},
      {EDQUOT, "Disk full"},
      {ENAMETOOLONG, "Bad file name"},
      {EINVAL, "Bad file name"},
      {EILSEQ, "Bad file name"},
      {ENXIO, "Device unavailable"},
      {ENODEV, "Device unavailable"},
      {ENOMEDIUM, "Disk not ready"},
      {EMEDIUMTYPE, "Disk-media error"},
      {EIO, "Device I/O error"},
      {ELOOP, "Device I/O error"},
      {0, "Device I/O error"},
  };
  for (const auto& [error, message] : cases) {
    EXPECT_EQ(FatalMessage(Operation::kWriteContactFile, error), message) << error;
  }
}

TEST(FatalMessageTest, TooLongLabelLineIsOutOfStringSpaceWhateverTheErrno) {
  EXPECT_EQ(FatalMessage(Operation::kLabelLineTooLong, 0), "Out of string space");
  EXPECT_EQ(FatalMessage(Operation::kLabelLineTooLong, ENOSPC), "Out of string space");
}

TEST(FatalReportTest, AddressIsOperationAndErrnoInUpperCaseHex) {
  MemoryOutput out;
  Console console(out, false);
  PrintFatalReport(console, Operation::kWriteContactFile, ENOSPC);
  PrintFatalReport(console, Operation::kLabelLineTooLong, 0);
  console.Flush();
  EXPECT_EQ(out.bytes(),
            "\r\nDisk full in module PVXIN at address 000B:001C\r\n"
            "\r\nOut of string space in module PVXIN at address 000A:0000\r\n");
}

}  // namespace
}  // namespace pvx
