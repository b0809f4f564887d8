#include "exporter/pvxout.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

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

constexpr std::string_view kCodePageOption = "--codepage";

// "Processing Record number" ends in column 24; the number starts in column 26.
constexpr int kProgressCursorColumn = 25;
constexpr int kProgressNumberColumn = 26;

// The temporary file's name, for the signal handler that removes it when the
// run is interrupted. Empty while there is none.
char pending_temp_path[PATH_MAX];
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RemoveTempAndReraise(int signal_number) {
  if (pending_temp_path[0] != '\0') ::unlink(pending_temp_path);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// The new table while it is written: a file in the table's folder, so that
// the rename is one step, removed again unless it has been renamed onto the
// table. Its name does not grow with the table's, which may be as long as a
// name can be.
class TempTable {
 public:
  // Creates the file with `mode`; on failure is_open() is false.
  TempTable(const std::string& table_name, mode_t mode) : table_name_(table_name) {
    const std::filesystem::path table(table_name);
    if (table.filename().empty()) return;
    path_ = (table.parent_path() / ".pvxout-XXXXXX").string();
    if (path_.size() >= sizeof pending_temp_path) return;
    const int fd = ::mkostemp(path_.data(), O_CLOEXEC);
    if (fd < 0) return;
    file_ = PosixFile(fd);
    std::memcpy(pending_temp_path, path_.c_str(), path_.size() + 1);
    struct sigaction cleanup = {};
    cleanup.sa_handler = RemoveTempAndReraise;
    sigemptyset(&cleanup.sa_mask);
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
      sigaction(kCleanupSignals[i], &cleanup, &previous_[i]);
    }
    // mkostemp makes the file private; the table is as readable as any new file.
    if (::fchmod(fd, mode) != 0) Remove();
  }

  ~TempTable() { Remove(); }
  TempTable(const TempTable&) = delete;
  TempTable& operator=(const TempTable&) = delete;

  bool is_open() const { return file_.is_open(); }
  PosixFile& file() { return file_; }

  // Renames the closed file onto the table's name; returns the errno of rename(2) or 0.
  int RenameOntoTable() {
    if (::rename(path_.c_str(), table_name_.c_str()) != 0) return errno;
    Forget();
    return 0;
  }

 private:
  void Remove() {
    if (pending_temp_path[0] == '\0') return;
    file_.Close();
    ::unlink(path_.c_str());
    Forget();
  }

  void Forget() {
    pending_temp_path[0] = '\0';
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
      sigaction(kCleanupSignals[i], &previous_[i], nullptr);
    }
  }

  std::string table_name_;
  std::string path_;
  PosixFile file_;
  struct sigaction previous_[std::size(kCleanupSignals)] = {};
};

bool IsCodePageOption(std::string_view arg) {
  return arg.starts_with(kCodePageOption) &&
         (arg.size() == kCodePageOption.size() || arg[kCodePageOption.size()] == '=');
}

// The language driver that "--codepage=N" names; nullopt when N is no number
// of kDbfCodePages.
std::optional<std::uint8_t> CodePageOption(std::string_view arg) {
  arg.remove_prefix(kCodePageOption.size());
  if (!arg.starts_with('=')) return std::nullopt;
  arg.remove_prefix(1);
  int number = 0;
  const char* const last = arg.data() + arg.size();
  const auto [stop, error] = std::from_chars(arg.data(), last, number);
  if (arg.empty() || error != std::errc() || stop != last) return std::nullopt;
  return DbfLanguageDriver(number);
}

}  // namespace

int RunPvxout(const std::vector<std::string>& args, const PvxoutEnvironment& env) {
  Console& console = env.console;
  const auto end = [&console](std::string_view text, int status) {
    console.Write(text);
    console.Flush();
    return status;
  };

  console.Write(kBanner);
  // The options may stand anywhere; the other arguments are the file names.
  std::vector<std::string> names;
  std::uint8_t language_driver = kDbfNoLanguageDriver;
  for (const std::string& arg : args) {
    if (!IsCodePageOption(arg)) {
      names.push_back(arg);
    } else if (const std::optional<std::uint8_t> driver = CodePageOption(arg)) {
      language_driver = *driver;
    } else {
      const std::string unknown =
          arg + ": unknown code page; accepted are " + DbfCodePageNumbers() + ".\r\n\n";
      return end(unknown, kPvxoutUsage);
    }
  }
  if (names.size() < 2) return end(kUsage, kPvxoutUsage);
  const std::string& pvx_name = names[0];
  const std::string& table_name = names[1];

  // O_NONBLOCK keeps a FIFO from holding the run before it is refused as no regular file.
  int error = 0;
  PosixFile InFile = PosixFile::Open(pvx_name, O_RDONLY | O_NONBLOCK, 0, error);
  struct stat input;
  if (!InFile.is_open() || ::fstat(InFile.fd(), &input) != 0 || !S_ISREG(input.st_mode)) {
    return end(kCannotOpenInput, kPvxoutCannotOpenInput);
  }

  // The input is judged before anything touches the table's name.
  const std::int64_t PVXlength = input.st_size;
  if (PVXlength <= 0) return end(kInputEmpty, kPvxoutInputEmpty);
  const std::int64_t PVXnumOfRecords = WholeRecords(PVXlength);
  if (PVXlength % static_cast<std::int64_t>(kRecordSize) != 0 || PVXnumOfRecords > UINT32_MAX) {
    return end(kBadFormat, kPvxoutBadFormat);
  }
  // A year that the header cannot hold is refused rather than stamped wrong.
  if (!DbfYearFits(env.today.year)) return end(kDateOutOfRange, kPvxoutCannotCreateTable);

  struct stat table;
  const bool table_exists = ::stat(table_name.c_str(), &table) == 0;
  if (table_exists && table.st_dev == input.st_dev && table.st_ino == input.st_ino) {
    return end(kSameFile, kPvxoutSameFile);
  }
  // A folder or a device under the table's name is no table to replace.
  if (table_exists && !S_ISREG(table.st_mode)) {
    return end(kCannotCreateTable, kPvxoutCannotCreateTable);
  }
  if (table_exists) {
    console.Write(kTableExists);
    console.Write(kQuestion);
    console.Flush();
    const int KeyIn = env.answer();
    if (KeyIn != 'Y' && KeyIn != 'y') return kPvxoutComplete;  // nothing more to say
  }

  TempTable temp(table_name, 0666 & ~env.umask);
  if (!temp.is_open()) return end(kCannotCreateTable, kPvxoutCannotCreateTable);

  console.Write(kProcessing);
  ProgressRow progress(console, kProgressCursorColumn, kProgressNumberColumn, "", "");
  const ConvertResult result =
      ConvertTable(InFile, temp.file(), static_cast<std::uint32_t>(PVXnumOfRecords), env.today,
                   progress, language_driver);
  progress.Finish();
  switch (result.status) {
    case ConvertStatus::kReadFailed:
      return end(kReadFailed, kPvxoutInputFailed);
    case ConvertStatus::kWriteFailed:
      return end(kWriteFailed, kPvxoutTableFailed);
    case ConvertStatus::kComplete:
      break;
  }
  if (InFile.Close() != 0) return end(kCloseInputFailed, kPvxoutInputFailed);
  if (temp.file().Close() != 0 || temp.RenameOntoTable() != 0) {
    return end(kCloseTableFailed, kPvxoutTableFailed);
  }
  return end(kComplete, kPvxoutComplete);
}

}  // namespace pvx
