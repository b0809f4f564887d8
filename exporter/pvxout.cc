#include "exporter/pvxout.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string_view>

#include "common/command_line.h"
#include "common/error_output.h"
#include "common/file.h"
#include "exporter/table_converter.h"

namespace pvx {
namespace {

constexpr std::string_view kBanner =
    "\r\nParvenox\r\nFile Conversion Utility\r\nConverts .PVX files to .DBF files\r\n\n";
constexpr std::string_view kUsage = "PVXOUT [PVX file name] [.DBF File name]\r\n\n";
constexpr std::string_view kCannotOpenInput = "Unable to Open PVX File.\r\n\n";
constexpr std::string_view kInputEmpty = "PVX File is Empty.\r\n\n";
constexpr std::string_view kCannotCreateTable = "Unable to Open New DBF File.\r\n\n";
constexpr std::string_view kBadFormat = "PVX File has incorrect format.\r\n\n";
constexpr std::string_view kSameFile = "PVX File and DBF File must be different.\r\n\n";
constexpr std::string_view kTableExists = ".DBF File Already Exists.\r\n\n";
constexpr std::string_view kQuestion = "Delete it and continue? (Y/N)\r\n\n";
constexpr std::string_view kProcessing = "Processing Record number";
constexpr std::string_view kReadFailed = "Error Detected Reading PVX File.\r\n\n";
constexpr std::string_view kWriteFailed = "Error Detected Writing DBF File.\r\n\n";
constexpr std::string_view kCloseInputFailed = "Error Detected Closing PVX File.\r\n\n";
constexpr std::string_view kCloseTableFailed = "Error Detected Closing DBF File.\r\n\n";
constexpr std::string_view kComplete = "\r\nConversion Complete.\r\n";
constexpr std::string_view kDateOutOfRange =
    "Today's Date Cannot Be Stored in a DBF File (Years 1900 to 2155).\r\n\n";
static_assert(kDbfFirstYear == 1900 && kDbfLastYear == 2155);

// The reasons on standard error that are no errno's.
constexpr std::string_view kEmptyReason = "is empty";
constexpr std::string_view kNotWholeRecordsReason = "is no multiple of 218 bytes";
constexpr std::string_view kTooManyRecordsReason = "holds more records than a table can count";
constexpr std::string_view kCutShortReason = "ended before its last record";
static_assert(kRecordSize == 218);

// "Processing Record number" ends in column 24; the number starts in column 26.
constexpr int kProgressCursorColumn = 25;
constexpr int kProgressNumberColumn = 26;

// The temporary file's name, for the signal handler that removes it when the
// run is interrupted. Empty while there is none.
char pending_temp_path[PATH_MAX];
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Tries at a free temporary name before the folder is taken as unusable.
constexpr int kNameTries = 100;

void RemoveTempAndReraise(int signal_number) {
  if (pending_temp_path[0] != '\0') ::unlink(pending_temp_path);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// The new table while it is written: a file in the table's folder, so that
// the rename is one step. It has no name until it is complete, so that a run
// killed before then leaves nothing behind; where the file system has no
// unnamed files it is a hidden file, removed again unless it has been
// renamed onto the table. Its name does not grow with the table's, which may
// be as long as a name can be.
class TempTable {
 public:
  // Creates the file with `mode`; on failure is_open() is false.
  TempTable(const std::string& table_name, mode_t mode, FileSystem& files)
      : table_name_(table_name), files_(files) {
    // A name that ends in a slash names a folder.
    error_ = EISDIR;
    if (std::filesystem::path(table_name).filename().empty()) return;
    const std::string folder = FolderOf(table_name);
    path_ = (std::filesystem::path(folder) / ".pvxout-XXXXXX").string();
    error_ = ENAMETOOLONG;
    if (path_.size() >= sizeof pending_temp_path) return;
    // Opened first, so that a folder whose names cannot be synced is refused
    // before anything is written.
    folder_ = PosixFile::Open(folder, O_RDONLY | O_DIRECTORY, 0, error_);
    if (!folder_.is_open()) return;
    file_ = files_.OpenUnnamed(folder, error_);
    if (!file_.is_open()) {
      if (error_ != EOPNOTSUPP && error_ != EISDIR) return;
      const int fd = ::mkostemp(path_.data(), O_CLOEXEC);
      error_ = fd < 0 ? errno : 0;
      if (fd < 0) return;
      file_ = PosixFile(fd);
      Named();
    }
    // Both ways make the file private; the table is as readable as any new file.
    if (::fchmod(file_.fd(), mode) != 0) {
      error_ = errno;
      Remove();
    }
  }

  ~TempTable() { Remove(); }
  TempTable(const TempTable&) = delete;
  TempTable& operator=(const TempTable&) = delete;

  bool is_open() const { return file_.is_open(); }
  // Why the file could not be created: an errno value.
  int error() const { return error_; }
  PosixFile& file() { return file_; }

  // Puts the complete table in place for good: syncs it, closes it, renames
  // it onto the table's name and syncs the folder. Returns the errno of the
  // step that failed, or 0. Until the rename the old table stays; a failed
  // sync of the folder comes after it, when the new table has the name.
  int ReplaceTable() {
    if (const int error = files_.Sync(file_); error != 0) return error;
    if (!named()) {
      if (const int error = LinkUnderTempName(); error != 0) return error;
    }
    if (const int error = file_.Close(); error != 0) return error;
    if (const int error = files_.Rename(path_, table_name_); error != 0) return error;
    Forget();
    return files_.Sync(folder_);
  }

 private:
  // Gives the unnamed file a free hidden name in its folder.
  int LinkUnderTempName() {
    const std::string pattern = path_;
    std::random_device random;
    int error = EEXIST;
    for (int i = 0; i < kNameTries && error == EEXIST; ++i) {
      path_ = pattern;
      for (auto letter = path_.end() - 6; letter != path_.end(); ++letter) {
        *letter = kNameLetters[random() % kNameLetters.size()];
      }
      error = files_.Link(file_, path_);
    }
    if (error == 0) Named();
    return error;
  }

  bool named() const { return pending_temp_path[0] != '\0'; }

  // The file has its temporary name: an interrupted run removes it.
  void Named() {
    std::memcpy(pending_temp_path, path_.c_str(), path_.size() + 1);
    struct sigaction cleanup = {};
    cleanup.sa_handler = RemoveTempAndReraise;
    sigemptyset(&cleanup.sa_mask);
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
      sigaction(kCleanupSignals[i], &cleanup, &previous_[i]);
    }
  }

  void Remove() {
    file_.Close();
    if (!named()) return;
    ::unlink(path_.c_str());
    Forget();
  }

  void Forget() {
    if (!named()) return;
    pending_temp_path[0] = '\0';
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
      sigaction(kCleanupSignals[i], &previous_[i], nullptr);
    }
  }

  static constexpr std::string_view kNameLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

  std::string table_name_;
  FileSystem& files_;
  int error_ = 0;
  std::string path_;
  PosixFile folder_;
  PosixFile file_;
  struct sigaction previous_[std::size(kCleanupSignals)] = {};
};

std::string_view NotRegularReason(mode_t mode) {
  return S_ISDIR(mode) ? std::strerror(EISDIR) : "is no regular file";
}

// A stream's records are counted only at its end: the header, written
// first, is written again with the count. Returns an errno value, or 0.
int RewriteHeader(PosixFile& table, const DbfDate& date, std::uint32_t count,
                  std::uint8_t language_driver) {
  const DbfHeader header = StampHeader(date, count, language_driver);
  for (std::size_t done = 0; done < header.size();) {
    const ssize_t n =
        ::pwrite(table.fd(), header.data() + done, header.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

int RunPvxout(const PvxoutOptions& options, const PvxoutEnvironment& env) {
  Console& console = env.console;
  ErrorOutput errors("pvxout", console, env.errors);
  const auto end = [&console](std::string_view text, int status) {
    console.Write(text);
    console.Flush();
    return status;
  };
  // A refusal or failure: the console's text, then the line on standard error.
  const auto refuse = [&](std::string_view text, int status, std::string_view name,
                          std::string_view reason) {
    console.Write(text);
    errors.Complain(name, reason);
    return status;
  };

  console.Write(kBanner);
  const std::vector<std::string>& names = options.names;
  if (names.size() < 2) {
    console.Write(kUsage);
    errors.ComplainOfMissingNames(names);
    return kPvxoutUsage;
  }
  const std::string& pvx_name = names[0];
  const std::string& table_name = names[1];

  // O_NONBLOCK keeps a FIFO from holding the run before it is refused as no regular file.
  const bool from_stream = pvx_name == kStandardInputName;
  int error = 0;
  PosixFile InFile = from_stream ? PosixFile(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0))
                                 : PosixFile::Open(pvx_name, O_RDONLY | O_NONBLOCK, 0, error);
  if (from_stream && !InFile.is_open()) error = errno;
  struct stat input;
  if (!InFile.is_open() || ::fstat(InFile.fd(), &input) != 0) {
    return refuse(kCannotOpenInput, kPvxoutCannotOpenInput, pvx_name,
                  std::strerror(InFile.is_open() ? errno : error));
  }
  if (!from_stream && !S_ISREG(input.st_mode)) {
    return refuse(kCannotOpenInput, kPvxoutCannotOpenInput, pvx_name,
                  NotRegularReason(input.st_mode));
  }
  // A running pvxin holds an exclusive lock: the file is measured and read
  // only between two runs, never halfway through a record being written.
  // Standard input is read as it comes.
  if (!from_stream) {
    if (const int lock_error = InFile.Lock(LockMode::kShared); lock_error != 0) {
      return refuse(kCannotOpenInput, kPvxoutCannotOpenInput, pvx_name, std::strerror(lock_error));
    }
    if (::fstat(InFile.fd(), &input) != 0) {
      return refuse(kCannotOpenInput, kPvxoutCannotOpenInput, pvx_name, std::strerror(errno));
    }
  }

  // The input is judged before anything touches the table's name. A stream
  // is empty when not one byte can be read; its length is known at its end.
  ReadAheadInput stream(InFile);
  const std::int64_t PVXlength = from_stream ? 0 : input.st_size;
  if (from_stream) {
    const ReadResult first = stream.ReadAhead();
    if (first.error != 0) {
      return refuse(kReadFailed, kPvxoutInputFailed, pvx_name, std::strerror(first.error));
    }
    if (first.count == 0) return refuse(kInputEmpty, kPvxoutInputEmpty, pvx_name, kEmptyReason);
  } else if (PVXlength <= 0) {
    return refuse(kInputEmpty, kPvxoutInputEmpty, pvx_name, kEmptyReason);
  }
  const std::int64_t PVXnumOfRecords = from_stream ? UINT32_MAX : WholeRecords(PVXlength);
  if (PVXlength % static_cast<std::int64_t>(kRecordSize) != 0) {
    return refuse(kBadFormat, kPvxoutBadFormat, pvx_name, kNotWholeRecordsReason);
  }
  if (PVXnumOfRecords > UINT32_MAX) {
    return refuse(kBadFormat, kPvxoutBadFormat, pvx_name, kTooManyRecordsReason);
  }
  // A year that the header cannot hold is refused rather than stamped wrong.
  if (!DbfYearFits(env.today.year)) {
    return refuse(kDateOutOfRange, kPvxoutCannotCreateTable, table_name,
                  "today's year " + std::to_string(env.today.year) +
                      " cannot be stored in its header (years 1900 to 2155)");
  }

  struct stat table;
  const bool table_exists = ::stat(table_name.c_str(), &table) == 0;
  if (table_exists && table.st_dev == input.st_dev && table.st_ino == input.st_ino) {
    return refuse(kSameFile, kPvxoutSameFile, table_name,
                  "is the same file as the contact record file");
  }
  // A folder or a device under the table's name is no table to replace.
  if (table_exists && !S_ISREG(table.st_mode)) {
    return refuse(kCannotCreateTable, kPvxoutCannotCreateTable, table_name,
                  NotRegularReason(table.st_mode));
  }
  if (table_exists) {
    console.Write(kTableExists);
    console.Write(kQuestion);
    console.Flush();
    const int KeyIn = env.answer();
    if (KeyIn != 'Y' && KeyIn != 'y') return kPvxoutComplete;  // nothing more to say
  }

  TempTable temp(table_name, 0666 & ~env.umask, env.files);
  if (!temp.is_open()) {
    return refuse(kCannotCreateTable, kPvxoutCannotCreateTable, table_name,
                  std::strerror(temp.error()));
  }

  console.Write(kProcessing);
  ProgressRow progress(console, kProgressCursorColumn, kProgressNumberColumn, "", "");
  EarlyWriteback table_file(temp.file(), 0);
  InputFile& records = from_stream ? static_cast<InputFile&>(stream) : InFile;
  const ConvertResult result = ConvertTable(
      records, table_file, static_cast<std::uint32_t>(PVXnumOfRecords), env.today, progress,
      options.language_driver, from_stream ? RecordsEnd::kAtEndOfStream : RecordsEnd::kAtCount);
  progress.Finish();
  switch (result.status) {
    case ConvertStatus::kReadFailed:
      return refuse(kReadFailed, kPvxoutInputFailed, pvx_name,
                    result.error != 0 ? std::strerror(result.error) : kCutShortReason);
    case ConvertStatus::kWriteFailed:
      return refuse(kWriteFailed, kPvxoutTableFailed, table_name, std::strerror(result.error));
    case ConvertStatus::kNotWholeRecords:
      return refuse(kBadFormat, kPvxoutBadFormat, pvx_name, kNotWholeRecordsReason);
    case ConvertStatus::kTooManyRecords:
      return refuse(kBadFormat, kPvxoutBadFormat, pvx_name, kTooManyRecordsReason);
    case ConvertStatus::kComplete:
      break;
  }
  if (from_stream) {
    if (const int rewrite_error =
            RewriteHeader(temp.file(), env.today, result.records, options.language_driver);
        rewrite_error != 0) {
      return refuse(kWriteFailed, kPvxoutTableFailed, table_name, std::strerror(rewrite_error));
    }
  }
  if (const int close_error = InFile.Close(); close_error != 0) {
    return refuse(kCloseInputFailed, kPvxoutInputFailed, pvx_name, std::strerror(close_error));
  }
  if (const int replace_error = temp.ReplaceTable(); replace_error != 0) {
    return refuse(kCloseTableFailed, kPvxoutTableFailed, table_name, std::strerror(replace_error));
  }
  return end(kComplete, kPvxoutComplete);
}

}  // namespace pvx
