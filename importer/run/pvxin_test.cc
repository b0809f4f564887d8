#include "importer/run/pvxin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "bench/label_generator.h"
#include "common/memory_file.h"
#include "common/recording_files.h"
#include "importer/pieces/piece_import.h"
#include "tests/e2e_support.h"

namespace pvx {
namespace {

const std::string kBanner =
    "\nParvenox File Conversion Utility\nFor use with PVX version 1.4\n"
    "Converts ASCII label files to .PVX files\n\n";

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
      {EFBIG, "Disk full"},
      {ENAMETOOLONG, "Bad file name"},
      {EINVAL, "Bad file name"},
      {EILSEQ, "Bad file name"},
      {ENXIO, "Device unavailable"},
      {ENODEV, "Device unavailable"},
      {ENOMEDIUM, "Disk not ready"},
      {EMEDIUMTYPE, "Disk-media error"},
      {ENOMEM, "Out of memory"},
      {EIO, "Device I/O error"},
      {ELOOP, "Device I/O error"},
      {0, "Device I/O error"},
  };
  for (const auto& [error, message] : cases) {
    EXPECT_EQ(FatalMessage(Operation::kWriteContactFile, error), message) << error;
  }
}

TEST(FatalMessageTest, TooLongLabelLineAndMemoryThatRanOutHaveTheirMessageWhateverTheErrno) {
  EXPECT_EQ(FatalMessage(Operation::kLabelLineTooLong, 0), "Out of string space");
  EXPECT_EQ(FatalMessage(Operation::kLabelLineTooLong, ENOSPC), "Out of string space");
  EXPECT_EQ(FatalMessage(Operation::kOutOfMemory, ENOMEM), "Out of memory");
  EXPECT_EQ(FatalMessage(Operation::kOutOfMemory, 0), "Out of memory");
}

TEST(FatalReportTest, AddressIsOperationAndErrnoInUpperCaseHex) {
  MemoryOutput out;
  Console console(out, false);
  PrintFatalReport(console, Operation::kWriteContactFile, ENOSPC);
  PrintFatalReport(console, Operation::kLabelLineTooLong, 0);
  console.Flush();
  EXPECT_EQ(out.bytes(),
            "\nDisk full in module PVXIN at address 000B:001C\n"
            "\nOut of string space in module PVXIN at address 000A:0000\n");
}

using Kind = RecordingFiles::Kind;

enum class Contacts {
  kMissing,
  kTwoRecords,
  // contacts.pvx is a link to a missing file in the folder "real": the file
  // is created there, and that folder is synced.
  kDanglingLink,
};

struct SyncCase {
  const char* name;
  Contacts contacts;
  std::optional<Kind> failing;  // the call that fails with EIO
  std::vector<Kind> calls;      // the kinds of the syncs made, in order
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

TEST_P(PvxinSyncTest, RecordsAndTheFileNameAreSyncedBeforeSuccessAndAFailedSyncIsTheCloseReport) {
  const SyncCase& c = GetParam();
  e2e::WriteFile(dir_ / "labels.txt",
                 "Ann Lee\r\n1 Oak Rd\r\nJoliet IL 60431\r\n\r\n"
                 "Bo Kim\r\n2 Elm St\r\nPeoria IL 61602\r\n\r\n");
  const std::string old_records(2 * 218, 'o');
  const bool file_exists = c.contacts == Contacts::kTwoRecords;
  if (file_exists) e2e::WriteFile(dir_ / "contacts.pvx", old_records);
  if (c.contacts == Contacts::kDanglingLink) {
    std::filesystem::create_directory(dir_ / "real");
    std::filesystem::create_symlink("real/contacts.pvx", dir_ / "contacts.pvx");
  }
  RecordingFiles files;
  if (c.failing) files.FailOnCall(*c.failing, 1, EIO);
  MemoryOutput screen;
  MemoryOutput errors;
  Console console(screen, /*is_terminal=*/false);

  const int status = RunPvxin({{Path("labels.txt"), Path("contacts.pvx")}}, console,
                              {false, PVX_STATE_TABLE, 1, files, errors});
  EXPECT_EQ(status, c.status);
  EXPECT_TRUE(screen.bytes().ends_with(c.output_tail)) << screen.bytes();
  EXPECT_EQ(errors.bytes(),
            c.failing ? "pvxin: " + Path("contacts.pvx") + ": Input/output error\n" : "");
  // A failed sync takes no record away.
  EXPECT_EQ(e2e::ReadFile(dir_ / "contacts.pvx").size(),
            (file_exists ? old_records.size() : 0) + 2 * 218);

  ASSERT_EQ(files.KindsAmong({Kind::kSync, Kind::kSyncData}), c.calls);
  std::vector<ino_t> synced;
  for (const RecordingFiles::Call& call : files.calls()) {
    if (call.kind == Kind::kSync || call.kind == Kind::kSyncData) synced.push_back(call.inode);
  }
  EXPECT_EQ(synced[0], Inode("contacts.pvx"));
  if (synced.size() == 2) {
    EXPECT_EQ(synced[1], Inode(c.contacts == Contacts::kDanglingLink ? "real" : "."));
  }
}

const std::string kCloseReport = "Device I/O error in module PVXIN at address 000C:0005\n";

INSTANTIATE_TEST_SUITE_P(
    All, PvxinSyncTest,
    testing::Values(SyncCase{"NewFileIsSyncedAndThenItsFolder",
                             Contacts::kMissing,
                             std::nullopt,
                             {Kind::kSyncData, Kind::kSync},
                             0,
                             "Record Number 2 \n"},
                    // Made by touch, or by a run killed before its folder sync.
                    SyncCase{"ExistingFileIsSyncedAndThenItsFolder",
                             Contacts::kTwoRecords,
                             std::nullopt,
                             {Kind::kSyncData, Kind::kSync},
                             0,
                             "Record Number 4 \n"},
                    SyncCase{"FileMadeThroughADanglingLinkHasItsOwnFolderSynced",
                             Contacts::kDanglingLink,
                             std::nullopt,
                             {Kind::kSyncData, Kind::kSync},
                             0,
                             "Record Number 2 \n"},
                    SyncCase{"FailedSyncOfTheRecords",
                             Contacts::kTwoRecords,
                             Kind::kSyncData,
                             {Kind::kSyncData},
                             255,
                             "Record Number 4 \n" + kCloseReport},
                    SyncCase{"FailedSyncOfTheFolder",
                             Contacts::kTwoRecords,
                             Kind::kSync,
                             {Kind::kSyncData, Kind::kSync},
                             255,
                             "Record Number 4 \n" + kCloseReport}),
    [](const auto& info) { return std::string(info.param.name); });

// What the contact file holds after a run whose one call failed.
enum class Left {
  kAsBefore,    // the same bytes, or still no file
  kNewRecords,  // `contacts_size` bytes, the whole records from before in front
};

struct FailingCallCase {
  const char* name;
  // The calls that fail; the contact file is records/contacts.pvx.
  std::vector<RecordingFiles::Failure> failures;
  // Whether the contact file exists, with two records and an incomplete
  // tail of 100 bytes; where it does not, a run that ends before it is
  // opened must not create it. A run that writes cuts the tail first.
  bool contacts_exist;
  int status;
  std::string after_banner;  // everything printed after the banner
  Left left;
  std::size_t contacts_size = 0;
  // The label file named; labels.txt holds two labels.
  std::string label_name = "labels.txt";
  // The last line on standard error when the run took its records back, or
  // could not; empty when it wrote none.
  std::string undone = {};
};

void PrintTo(const FailingCallCase& c, std::ostream* os) { *os << c.name; }

class PvxinFailingCallTest : public testing::TestWithParam<FailingCallCase> {
 protected:
  e2e::TempDir dir_;
};

TEST_P(PvxinFailingCallTest, IsReportedAndLeavesTheRecordsBeforeItWhole) {
  const FailingCallCase& c = GetParam();
  const std::string labels =
      "Ann Lee\r\n1 Oak Rd\r\nJoliet IL 60431\r\n\r\n"
      "Bo Kim\r\n2 Elm St\r\nPeoria IL 61602\r\n\r\n";
  e2e::WriteFile(dir_ / "labels.txt", labels);
  std::filesystem::create_directory(dir_ / "records");
  const std::filesystem::path contacts_path = dir_ / "records" / "contacts.pvx";
  const std::string old_records = std::string(2 * 218, 'o');
  const std::string old_contacts = old_records + std::string(100, 't');
  if (c.contacts_exist) e2e::WriteFile(contacts_path, old_contacts);
  RecordingFiles files;
  for (const RecordingFiles::Failure& failure : c.failures) files.Fail(failure);
  MemoryOutput screen;
  MemoryOutput errors;
  Console console(screen, /*is_terminal=*/false);

  // An absolute name stands as it is.
  const std::string label_name =
      c.label_name == kStandardInputName ? c.label_name : (dir_ / c.label_name).string();
  EXPECT_EQ(RunPvxin({{label_name, contacts_path.string()}}, console,
                     {false, PVX_STATE_TABLE, 1, files, errors}),
            c.status);
  EXPECT_EQ(screen.bytes(), kBanner + c.after_banner);
  const std::string undone_line = "pvxin: " + contacts_path.string() + ": " + c.undone + "\n";
  EXPECT_EQ(errors.bytes().ends_with(undone_line), !c.undone.empty()) << errors.bytes();
  EXPECT_EQ(e2e::ReadFile(dir_ / "labels.txt"), labels);
  if (c.left == Left::kAsBefore) {
    EXPECT_EQ(e2e::Names(dir_ / "records"),
              c.contacts_exist ? std::set<std::string>{"contacts.pvx"} : std::set<std::string>{});
    if (c.contacts_exist) {
      EXPECT_EQ(e2e::ReadFile(contacts_path), old_contacts);
    }
    return;
  }
  const std::string contacts = e2e::ReadFile(contacts_path);
  EXPECT_EQ(contacts.size(), c.contacts_size);
  EXPECT_TRUE(contacts.starts_with(c.contacts_exist ? old_records : ""));
}

// The fatal report after the progress row, which shows `number` when it is not 0.
std::string ReportAfter(int number, const std::string& message, const std::string& address) {
  return "Formating New Records\nRecord Number" +
         (number == 0 ? std::string() : " " + std::to_string(number) + " ") + "\n" + message +
         " in module PVXIN at address " + address + "\n";
}
std::string ReportBefore(const std::string& message, const std::string& address) {
  return "\n" + message + " in module PVXIN at address " + address + "\n";
}

using Failure = RecordingFiles::Failure;
const std::string kContacts = "contacts.pvx";
const std::string kLabels = "labels.txt";
const std::string kStates = "STATEDAT.AAA";
const std::string kIo = "Device I/O error";
const std::string kDenied = "Path/File access error";
const std::string kDiskFull = "Disk full";
constexpr std::size_t kOldAndTwo = 4 * 218;

INSTANTIATE_TEST_SUITE_P(
    All, PvxinFailingCallTest,
    testing::Values(
        FailingCallCase{"StateTableThatCannotBeOpened",
                        {{.kind = Kind::kOpen, .error = EACCES, .path_end = kStates}},
                        false,
                        255,
                        ReportBefore(kDenied, "0001:000D"),
                        Left::kAsBefore},
        FailingCallCase{"StateTableThatCannotBeRead",
                        {{.kind = Kind::kRead, .path_end = kStates}},
                        false,
                        255,
                        ReportBefore(kIo, "0002:0005"),
                        Left::kAsBefore},
        FailingCallCase{"StateTableThatCannotBeClosed",
                        {{.kind = Kind::kClose, .path_end = kStates}},
                        false,
                        255,
                        ReportBefore(kIo, "0003:0005"),
                        Left::kAsBefore},
        FailingCallCase{"StandardInputThatCannotBeDuplicated",
                        {{.kind = Kind::kDuplicate, .error = EMFILE}},
                        false,
                        255,
                        ReportAfter(0, "Too many files", "0004:0018"),
                        Left::kAsBefore,
                        0,
                        std::string(kStandardInputName)},
        FailingCallCase{"LabelFileThatCannotBeOpened",
                        {{.kind = Kind::kOpen, .error = EACCES, .path_end = kLabels}},
                        false,
                        255,
                        ReportAfter(0, kDenied, "0004:000D"),
                        Left::kAsBefore},
        FailingCallCase{"MissingLabelFileIsNoFailure",
                        {{.kind = Kind::kOpen, .error = ENOENT, .path_end = kLabels}},
                        false,
                        3,
                        "Formating New Records\nRecord Number\nUnable to Open InFile$,\n\n",
                        Left::kAsBefore},
        FailingCallCase{"MissingLabelFileWhoseFolderCannotBeLookedAt",
                        {{.kind = Kind::kOpen, .error = ENOENT, .path_end = kLabels},
                         {.kind = Kind::kStatName, .error = EACCES}},
                        false,
                        255,
                        ReportAfter(0, "Path not found", "0004:0002"),
                        Left::kAsBefore},
        FailingCallCase{"LabelFileThatCannotBeMeasured",
                        {{.kind = Kind::kStatFile, .path_end = kLabels}},
                        false,
                        255,
                        ReportAfter(0, kIo, "0005:0005"),
                        Left::kAsBefore},
        FailingCallCase{"LabelFileThatCannotBeRead",
                        {{.kind = Kind::kRead, .path_end = kLabels}},
                        true,
                        255,
                        ReportAfter(0, kIo, "0009:0005"),
                        Left::kAsBefore},
        // A device is read as a stream, whose first bytes are read before the contact file is
        // created.
        FailingCallCase{"StreamThatCannotBeReadAhead",
                        {{.kind = Kind::kRead, .path_end = "/dev/null"}},
                        false,
                        255,
                        ReportAfter(0, kIo, "0009:0005"),
                        Left::kAsBefore,
                        0,
                        "/dev/null"},
        // The file shows its own count again, the records before.
        FailingCallCase{"ReadFailureTakesTheRecordsOfTheRunBack",
                        {{.kind = Kind::kRead, .call = 2, .path_end = kLabels}},
                        true,
                        255,
                        ReportAfter(2, kIo, "0009:0005"),
                        Left::kNewRecords,
                        2 * 218,
                        "labels.txt",
                        "2 records taken back; the file is as it was"},
        // Taken for a name that leads to no file: not the label file, then.
        FailingCallCase{"ContactNameThatCannotBeLookedAt",
                        {{.kind = Kind::kStatName, .path_end = kContacts}},
                        true,
                        0,
                        "Formating New Records\nRecord Number 4 \n",
                        Left::kNewRecords,
                        kOldAndTwo},
        // For reading and appending, and then for appending alone.
        FailingCallCase{"ContactFileThatCannotBeOpened",
                        {{.kind = Kind::kOpen, .error = EACCES, .path_end = kContacts},
                         {.kind = Kind::kOpen, .call = 2, .error = EACCES, .path_end = kContacts}},
                        true,
                        255,
                        ReportAfter(0, kDenied, "0006:000D"),
                        Left::kAsBefore},
        // It cannot be looked at for text; its tail is cut all the same.
        FailingCallCase{"ContactFileThatMayNotBeReadIsAppendedTo",
                        {{.kind = Kind::kOpen, .error = EACCES, .path_end = kContacts}},
                        true,
                        0,
                        "Formating New Records\nRecord Number 4 \n",
                        Left::kNewRecords,
                        kOldAndTwo},
        FailingCallCase{"ContactNameThatCannotBeResolved",
                        {{.kind = Kind::kRealPath, .path_end = kContacts}},
                        true,
                        255,
                        ReportAfter(0, kIo, "0006:0005"),
                        Left::kAsBefore},
        FailingCallCase{"FolderOfAnExistingContactFileThatCannotBeOpened",
                        {{.kind = Kind::kOpen, .error = EACCES, .path_end = "/records"}},
                        true,
                        255,
                        ReportAfter(0, kDenied, "0006:000D"),
                        Left::kAsBefore},
        FailingCallCase{"FolderOfANewContactFileThatCannotBeOpened",
                        {{.kind = Kind::kOpen, .error = EACCES, .path_end = "/records"}},
                        false,
                        255,
                        ReportAfter(0, kDenied, "0006:000D"),
                        Left::kAsBefore},
        FailingCallCase{"NewContactFileThatCannotBeCreated",
                        {{.kind = Kind::kOpen, .call = 2, .error = EACCES, .path_end = kContacts}},
                        false,
                        255,
                        ReportAfter(0, kDenied, "0006:000D"),
                        Left::kAsBefore},
        FailingCallCase{"ContactFileCreatedMeanwhileByAnotherRun",
                        {{.kind = Kind::kOpen, .call = 2, .error = EEXIST, .path_end = kContacts}},
                        false,
                        0,
                        "Formating New Records\nRecord Number 2 \n",
                        Left::kNewRecords,
                        2 * 218},
        FailingCallCase{"ContactFileThatCannotBeLocked",
                        {{.kind = Kind::kLock, .error = ENOLCK}},
                        true,
                        255,
                        ReportAfter(0, kIo, "0006:0025"),
                        Left::kAsBefore},
        FailingCallCase{"ContactFileThatCannotBeMeasured",
                        {{.kind = Kind::kStatFile, .path_end = kContacts}},
                        true,
                        255,
                        ReportAfter(0, kIo, "0007:0005"),
                        Left::kAsBefore},
        FailingCallCase{"ContactFileThatCannotBeSeekedIn",
                        {{.kind = Kind::kSeek}},
                        true,
                        255,
                        ReportAfter(0, kIo, "000E:0005"),
                        Left::kAsBefore},
        FailingCallCase{"ContactFileThatCannotBeRead",
                        {{.kind = Kind::kRead, .path_end = kContacts}},
                        true,
                        255,
                        ReportAfter(0, kIo, "000E:0005"),
                        Left::kAsBefore},
        FailingCallCase{"IncompleteTailThatCannotBeCut",
                        {{.kind = Kind::kTruncate}},
                        true,
                        255,
                        ReportAfter(0, kIo, "0008:0005"),
                        Left::kAsBefore},
        // The old tail is cut before the first write; the disk fills within the first record.
        FailingCallCase{"FailedWriteInTheFirstRecordLeavesTheRecordsBefore",
                        {{.kind = Kind::kWrite, .error = ENOSPC, .written = 50}},
                        true,
                        255,
                        ReportAfter(2, kDiskFull, "000B:001C"),
                        Left::kNewRecords,
                        2 * 218,
                        "labels.txt",
                        "2 records taken back; the file is as it was"},
        FailingCallCase{"FailedWriteTakesTheWholeRecordsWrittenBack",
                        {{.kind = Kind::kWrite, .error = ENOSPC, .written = 300}},
                        true,
                        255,
                        ReportAfter(2, kDiskFull, "000B:001C"),
                        Left::kNewRecords,
                        2 * 218,
                        "labels.txt",
                        "2 records taken back; the file is as it was"},
        // The first cut is the old tail's; a second cut keeps the whole records.
        FailingCallCase{"FailedWriteThatCannotBeTakenBackKeepsWholeRecords",
                        {{.kind = Kind::kWrite, .error = ENOSPC, .written = 300},
                         {.kind = Kind::kTruncate, .call = 2}},
                        true,
                        255,
                        ReportAfter(3, kDiskFull, "000B:001C"),
                        Left::kNewRecords,
                        3 * 218,
                        "labels.txt",
                        "the records could not be taken back: Input/output error"},
        // The next run writes over the incomplete record.
        FailingCallCase{"FailedWriteThatCannotBeCutAtAll",
                        {{.kind = Kind::kWrite, .error = ENOSPC, .written = 300},
                         {.kind = Kind::kTruncate, .call = 2},
                         {.kind = Kind::kTruncate, .call = 3}},
                        true,
                        255,
                        ReportAfter(3, kDiskFull, "000B:001C"),
                        Left::kNewRecords,
                        2 * 218 + 300,
                        "labels.txt",
                        "the records could not be taken back: Input/output error"},
        FailingCallCase{"FailedWriteThatCannotBeMeasured",
                        {{.kind = Kind::kWrite, .error = ENOSPC, .written = 300},
                         {.kind = Kind::kStatFile, .call = 2, .path_end = kContacts}},
                        true,
                        255,
                        ReportAfter(3, kDiskFull, "000B:001C"),
                        Left::kNewRecords,
                        3 * 218,
                        "labels.txt",
                        "the records could not be taken back: Input/output error"},
        FailingCallCase{"ContactFileThatCannotBeClosed",
                        {{.kind = Kind::kClose, .path_end = kContacts}},
                        true,
                        255,
                        ReportAfter(4, kIo, "000C:0005"),
                        Left::kNewRecords,
                        kOldAndTwo},
        FailingCallCase{"LabelFileThatCannotBeClosed",
                        {{.kind = Kind::kClose, .path_end = kLabels}},
                        true,
                        255,
                        ReportAfter(4, kIo, "000D:0005"),
                        Left::kNewRecords,
                        kOldAndTwo}),
    [](const auto& info) { return std::string(info.param.name); });

// A contact file whose bytes show that it holds text is refused before a
// byte is written to it; one that may hold records is appended to, behind
// its last whole record.
struct ContactBytesCase {
  const char* name;
  std::string bytes;
  bool refused;
};

void PrintTo(const ContactBytesCase& c, std::ostream* os) { *os << c.name; }

class PvxinContactBytesTest : public testing::TestWithParam<ContactBytesCase> {};

TEST_P(PvxinContactBytesTest, TextIsRefusedUnchangedAndRecordsAreAppendedTo) {
  const ContactBytesCase& c = GetParam();
  e2e::TempDir dir;
  e2e::WriteFile(dir / "labels.txt", "Ann Lee\r\n1 Oak Rd\r\nJoliet IL 60431\r\n\r\n");
  e2e::WriteFile(dir / "contacts.pvx", c.bytes);
  const std::string contacts = (dir / "contacts.pvx").string();
  MemoryOutput screen;
  MemoryOutput errors;
  Console console(screen, /*is_terminal=*/false);
  const int status = RunPvxin({{(dir / "labels.txt").string(), contacts}}, console,
                              {false, PVX_STATE_TABLE, 1, SystemFiles(), errors});
  const std::string after = e2e::ReadFile(dir / "contacts.pvx");
  if (c.refused) {
    EXPECT_EQ(status, kExitNotContactFile);
    EXPECT_EQ(screen.bytes(), kBanner +
                                  "Formating New Records\nRecord Number\n\n"
                                  "Output file is not a PVX file.\n\n");
    EXPECT_EQ(errors.bytes(), "pvxin: " + contacts + ": holds text, not contact records\n");
    EXPECT_EQ(after, c.bytes);
    return;
  }
  EXPECT_EQ(status, kExitConverted) << errors.bytes();
  const std::size_t whole = c.bytes.size() / 218 * 218;
  ASSERT_EQ(after.size(), whole + 218);
  EXPECT_EQ(after.substr(0, whole), c.bytes.substr(0, whole));
  EXPECT_EQ(after.substr(whole + 2, 3), "Lee");
}

// A record of blanks with `byte` at `offset`.
std::string RecordWith(std::size_t offset, char byte) {
  std::string record = std::string(2, '\0') + std::string(216, ' ');
  record[offset] = byte;
  return record;
}
const std::string kPlain = RecordWith(2, 'P');

INSTANTIATE_TEST_SUITE_P(
    All, PvxinContactBytesTest,
    testing::Values(
        ContactBytesCase{"LabelFile",
                         "Ann Lee\r\n1 Oak Rd\r\nJoliet IL 60431\r\n\r\n"
                         "Bo Kim\r\n2 Elm St\r\nPeoria IL 61602\r\n\r\n"
                         "Cy Dee\r\n3 Ash Ct\r\nSpringfield IL 62701\r\n\r\n",
                         true},
        ContactBytesCase{"LineEndInTheFirstRecord", RecordWith(217, '\n') + kPlain + kPlain, true},
        ContactBytesCase{"LineEndInTheLastRecord", kPlain + kPlain + RecordWith(2, '\r'), true},
        ContactBytesCase{"LineEndInTheTail", kPlain + kPlain + "tail\n", true},
        ContactBytesCase{"LineEndInATailAlone", "notes\n", true},
        // The lead word is no text field: Parvenox may keep any value there.
        ContactBytesCase{"LineEndsInLeadWords", "\r\n" + kPlain.substr(2) + "\n\r" + "tail", false},
        // Only the ends are read, however long the file.
        ContactBytesCase{"LineEndInAMiddleRecord", kPlain + RecordWith(100, '\n') + kPlain, false},
        ContactBytesCase{"RecordsAndATailWithoutLineEnds", kPlain + kPlain + "tail", false}),
    [](const auto& info) { return std::string(info.param.name); });

// What a run of pvxin on labels large enough for several threads left.
struct ThreadedRun {
  int status;
  std::string screen;
  std::string errors;
  std::string records;
};

// Runs pvxin on `labels` as `options` ask, into a new contact file, on `cpus`
// CPUs; `options.names` is filled in.
ThreadedRun RunOnCpus(const std::string& labels, PvxinOptions options, int cpus) {
  // Large enough to be converted in pieces on several threads.
  EXPECT_GE(labels.size(), kPiecesForThreads * PieceOptions().piece_size);
  e2e::TempDir dir;
  e2e::WriteFile(dir / "labels.txt", labels);
  options.names = {(dir / "labels.txt").string(), (dir / "contacts.pvx").string()};
  MemoryOutput screen;
  MemoryOutput errors;
  Console console(screen, /*is_terminal=*/false);
  const int status =
      RunPvxin(options, console, {false, PVX_STATE_TABLE, cpus, SystemFiles(), errors});
  // The folder's name differs from run to run; what is told of the labels must not.
  const auto anonymous = [&](std::string text) {
    for (std::size_t at; (at = text.find(options.names[0])) != std::string::npos;) {
      text.replace(at, options.names[0].size(), "labels.txt");
    }
    return text;
  };
  return {status, anonymous(screen.bytes()), anonymous(errors.bytes()),
          e2e::ReadFile(dir / "contacts.pvx")};
}

// Late in the file, the bad bytes take back the 20,000 records before them.
TEST(PvxinFromCodeTest, InvalidBytesAreReportedAtTheSameLineOnOneThreadAndOnManyAndUndoTheRun) {
  std::string labels;
  for (int i = 0; i < 20000; ++i) {
    labels += "J\u00fcrgen M\u00fcller\r\n" + std::to_string(i) +
              " Main St\r\nZ\u00fcrich NY 10001\r\n\r\n";
  }
  labels += "Bad \xFF\r\n";
  ThreadedRun runs[2];
  const int cpus[2] = {1, 4};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(cpus[run]);
    runs[run] = RunOnCpus(labels, {.names = {}, .from_code = "UTF-8"}, cpus[run]);
    EXPECT_EQ(runs[run].status, 255);
    EXPECT_TRUE(runs[run].screen.ends_with(
        "Record Number\nBad file name in module PVXIN at address 0009:0054\n"
        "labels.txt:80001: bytes that are no valid UTF-8\n"))
        << runs[run].screen;
    EXPECT_TRUE(runs[run].errors.ends_with(": 20,000 records taken back; the file is as it was\n"))
        << runs[run].errors;
    EXPECT_EQ(runs[run].records, "");
  }
  EXPECT_EQ(runs[0].screen, runs[1].screen);
  EXPECT_EQ(runs[0].records, runs[1].records);
}

TEST(PvxinReportTest, ReportIsTheSameOnOneThreadAndOnMany) {
  const std::string labels = MakeLabels(15000);
  const ThreadedRun one = RunOnCpus(labels, {.names = {}, .report = true}, 1);
  const ThreadedRun many = RunOnCpus(labels, {.names = {}, .report = true}, 4);
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(many.status, 0);
  // Marked labels, then the summary of them all.
  EXPECT_NE(one.errors.find("\nlabels.txt: 15000 labels, "), std::string::npos);
  EXPECT_EQ(one.errors, many.errors);
  EXPECT_EQ(one.records, many.records);
}

}  // namespace
}  // namespace pvx
