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
#include <random>
#include <string_view>

#include "common/file.h"
#include "exporter/contact_text.h"
#include "exporter/csv_table.h"
#include "exporter/output_format.h"
#include "exporter/table_converter.h"
#include "exporter/vcard_file.h"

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
constexpr std::string_view kFormatOption = "--format";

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
    if (std::filesystem::path(table_name).filename().empty()) return;
    const std::string folder = FolderOf(table_name);
    path_ = (std::filesystem::path(folder) / ".pvxout-XXXXXX").string();
    if (path_.size() >= sizeof pending_temp_path) return;
    // Opened first, so that a folder whose names cannot be synced is refused
    // before anything is written.
    int error = 0;
    folder_ = PosixFile::Open(folder, O_RDONLY | O_DIRECTORY, 0, error);
    if (!folder_.is_open()) return;
    file_ = files_.OpenUnnamed(folder, error);
    if (!file_.is_open()) {
      if (error != EOPNOTSUPP && error != EISDIR) return;
      const int fd = ::mkostemp(path_.data(), O_CLOEXEC);
      if (fd < 0) return;
      file_ = PosixFile(fd);
      Named();
    }
    // Both ways make the file private; the table is as readable as any new file.
    if (::fchmod(file_.fd(), mode) != 0) Remove();
  }

  ~TempTable() { Remove(); }
  TempTable(const TempTable&) = delete;
  TempTable& operator=(const TempTable&) = delete;

  bool is_open() const { return file_.is_open(); }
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
  std::string path_;
  PosixFile folder_;
  PosixFile file_;
  struct sigaction previous_[std::size(kCleanupSignals)] = {};
};

// Whether `arg` is `option`, with or without "=VALUE".
bool IsOption(std::string_view arg, std::string_view option) {
  return arg.starts_with(option) && (arg.size() == option.size() || arg[option.size()] == '=');
}

// The format that "--format=NAME" names.
std::optional<OutputFormat> FormatOption(std::string_view arg) {
  arg.remove_prefix(kFormatOption.size());
  if (!arg.starts_with('=')) return std::nullopt;
  return OutputFormatNamed(arg.substr(1));
}

// The code page that "--codepage=N" names; nullopt when N is no number of kDbfCodePages.
std::optional<int> CodePageOption(std::string_view arg) {
  arg.remove_prefix(kCodePageOption.size());
  if (!arg.starts_with('=')) return std::nullopt;
  arg.remove_prefix(1);
  int number = 0;
  const char* const last = arg.data() + arg.size();
  const auto [stop, error] = std::from_chars(arg.data(), last, number);
  if (arg.empty() || error != std::errc() || stop != last) return std::nullopt;
  if (!DbfLanguageDriver(number)) return std::nullopt;
  return number;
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
  int code_page = kDosCodePage;  // of the text the text formats convert
  OutputFormat format = OutputFormat::kDbf;
  for (const std::string& arg : args) {
    if (IsOption(arg, kFormatOption)) {
      const std::optional<OutputFormat> named = FormatOption(arg);
      if (!named) {
        return end(arg + ": unknown format; accepted are " + OutputFormatNames() + ".\r\n\n",
                   kPvxoutUsage);
      }
      format = *named;
    } else if (!IsOption(arg, kCodePageOption)) {
      names.push_back(arg);
    } else if (const std::optional<int> number = CodePageOption(arg)) {
      code_page = *number;
      language_driver = *DbfLanguageDriver(*number);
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
  // A running pvxin holds an exclusive lock: the file is measured and read
  // only between two runs, never halfway through a record being written.
  if (InFile.Lock(LockMode::kShared) != 0 || ::fstat(InFile.fd(), &input) != 0) {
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
  if (format == OutputFormat::kDbf && !DbfYearFits(env.today.year)) {
    return end(kDateOutOfRange, kPvxoutCannotCreateTable);
  }

  struct stat table;
  const bool table_exists = ::stat(table_name.c_str(), &table) == 0;
  if (table_exists && table.st_dev == input.st_dev && table.st_ino == input.st_ino) {
    return end(kSameFile, kPvxoutSameFile);
  }
  // A folder or a device under the table's name is no table to replace.
  if (table_exists && !S_ISREG(table.st_mode)) {
    return end(kCannotCreateTable, kPvxoutCannotCreateTable);
  }
  // A text format replaces only a file of its own kind, whatever the answer would be.
  if (table_exists && format != OutputFormat::kDbf && !FileLooksLike(table_name, format)) {
    const std::string refusal = "Existing File Is Not a " + std::string(OutputFormatTitle(format)) +
                                " File and Is Not Replaced.\r\n\n";
    return end(refusal, kPvxoutCannotCreateTable);
  }
  if (table_exists) {
    console.Write(kTableExists);
    console.Write(kQuestion);
    console.Flush();
    const int KeyIn = env.answer();
    if (KeyIn != 'Y' && KeyIn != 'y') return kPvxoutComplete;  // nothing more to say
  }

  TempTable temp(table_name, 0666 & ~env.umask, env.files);
  if (!temp.is_open()) return end(kCannotCreateTable, kPvxoutCannotCreateTable);

  console.Write(kProcessing);
  ProgressRow progress(console, kProgressCursorColumn, kProgressNumberColumn, "", "");
  EarlyWriteback table_file(temp.file(), 0);
  const auto count = static_cast<std::uint32_t>(PVXnumOfRecords);
  ConvertResult result;
  switch (format) {
    case OutputFormat::kDbf:
      result = ConvertTable(InFile, table_file, count, env.today, progress, language_driver);
      break;
    case OutputFormat::kCsv:
      result = ConvertCsv(InFile, table_file, count, code_page, progress);
      break;
    case OutputFormat::kVcard:
      result = ConvertVcards(InFile, table_file, count, code_page, progress);
      break;
  }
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
  if (temp.ReplaceTable() != 0) return end(kCloseTableFailed, kPvxoutTableFailed);
  return end(kComplete, kPvxoutComplete);
}

}  // namespace pvx
