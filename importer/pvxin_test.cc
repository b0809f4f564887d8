#include "importer/pvxin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/memory_file.h"
#include "common/recording_files.h"
#include "importer/piece_import.h"
#include "tests/e2e_support.h"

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

using Kind = RecordingFiles::Kind;

struct SyncCase {
  const char* name;
  bool file_exists;
  std::optional<Kind> failing;  // the call that fails with EIO
  std::vector<Kind> calls;      // the kinds of the calls made, in order
  int status;
  std::string output_tail;
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

// The whole run of pvxin on real files in a folder of its own.
class PvxinSyncTest : public testing::TestWithParam<SyncCase> {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  ino_t Inode(const std::string& name) const {
    struct stat st;
    return stat(Path(name).c_str(), &st) == 0 ? st.st_ino : 0;
  }

  e2e::TempDir dir_;
};

TEST_P(PvxinSyncTest, RecordsAndANewNameAreSyncedBeforeSuccessAndAFailedSyncIsTheCloseReport) {
  const SyncCase& c = GetParam();
  e2e::WriteFile(dir_ / "labels.txt",
                 "Ann Lee\r\n1 Oak Rd\r\nJoliet IL 60431\r\n\r\n"
                 "Bo Kim\r\n2 Elm St\r\nPeoria IL 61602\r\n\r\n");
  const std::string old_records(2 * 218, 'o');
  if (c.file_exists) e2e::WriteFile(dir_ / "contacts.pvx", old_records);
  RecordingFiles files;
  if (c.failing) files.FailOnCall(*c.failing, 1, EIO);
  MemoryOutput screen;
  Console console(screen, /*is_terminal=*/false);

  const int status = RunPvxin({Path("labels.txt"), Path("contacts.pvx")}, console,
                              {false, PVX_STATE_TABLE, 1, files});
  EXPECT_EQ(status, c.status);
  EXPECT_TRUE(screen.bytes().ends_with(c.output_tail)) << screen.bytes();
  // A failed sync takes no record away.
  EXPECT_EQ(e2e::ReadFile(dir_ / "contacts.pvx").size(),
            (c.file_exists ? old_records.size() : 0) + 2 * 218);

  std::vector<Kind> kinds;
  for (const RecordingFiles::Call& call : files.calls()) kinds.push_back(call.kind);
  ASSERT_EQ(kinds, c.calls);
  EXPECT_EQ(files.calls()[0].inode, Inode("contacts.pvx"));
  if (kinds.size() == 2) {
    EXPECT_EQ(files.calls()[1].inode, Inode("."));
  }
}

const std::string kCloseReport = "Device I/O error in module PVXIN at address 000C:0005\r\n";

INSTANTIATE_TEST_SUITE_P(All, PvxinSyncTest,
                         testing::Values(SyncCase{"NewFileIsSyncedAndThenItsFolder",
                                                  false,
                                                  std::nullopt,
                                                  {Kind::kSyncData, Kind::kSync},
                                                  0,
                                                  "Record Number 2 \r\n"},
                                         SyncCase{"ExistingFileIsSyncedAlone",
                                                  true,
                                                  std::nullopt,
                                                  {Kind::kSyncData},
                                                  0,
                                                  "Record Number 4 \r\n"},
                                         SyncCase{"FailedSyncOfTheRecords",
                                                  true,
                                                  Kind::kSyncData,
                                                  {Kind::kSyncData},
                                                  255,
                                                  "Record Number 4 \r\n" + kCloseReport},
                                         SyncCase{"FailedSyncOfTheNewName",
                                                  false,
                                                  Kind::kSync,
                                                  {Kind::kSyncData, Kind::kSync},
                                                  255,
                                                  "Record Number 2 \r\n" + kCloseReport}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PvxinFromCodeTest, InvalidBytesAreReportedAtTheSameLineOnOneThreadAndOnMany) {
  e2e::TempDir dir;
  std::string labels;
  for (int i = 0; i < 20000; ++i) {
    labels += "J\u00fcrgen M\u00fcller\r\n" + std::to_string(i) +
              " Main St\r\nZ\u00fcrich NY 10001\r\n\r\n";
  }
  labels += "Bad \xFF\r\n";
  // Large enough to be converted in pieces on several threads.
  ASSERT_GE(labels.size(), kPiecesForThreads * PieceOptions().piece_size);
  e2e::WriteFile(dir / "labels.txt", labels);
  const std::string labels_path = (dir / "labels.txt").string();
  const std::string contacts_path = (dir / "contacts.pvx").string();

  std::string screens[2];
  std::string records[2];
  const int cpus[2] = {1, 4};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(cpus[run]);
    std::remove(contacts_path.c_str());
    MemoryOutput screen;
    Console console(screen, /*is_terminal=*/false);
    EXPECT_EQ(RunPvxin({"--from-code=UTF-8", labels_path, contacts_path}, console,
                       {false, PVX_STATE_TABLE, cpus[run]}),
              255);
    screens[run] = screen.bytes();
    records[run] = e2e::ReadFile(contacts_path);
    EXPECT_TRUE(screens[run].ends_with(
        "Record Number 20000 \r\nBad file name in module PVXIN at address 0009:0054\r\n" +
        labels_path + ":80001: bytes that are no valid UTF-8\r\n"))
        << screens[run];
    EXPECT_EQ(records[run].size(), 20000 * e2e::kRecordSize);
  }
  EXPECT_EQ(screens[0], screens[1]);
  EXPECT_EQ(records[0], records[1]);
}

}  // namespace
}  // namespace pvx
