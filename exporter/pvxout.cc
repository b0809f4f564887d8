#include "exporter/pvxout.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/contact_record.h"
#include "common/early_writeback.h"
#include "common/file_system.h"
#include "common/posix_file.h"
#include "exporter/table_converter.h"
#include "exporter/temp_table.h"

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

class PvxoutRun {
 public:
  explicit PvxoutRun(const PvxoutEnvironment& env) : env_(env), console_(env.console) {}
  int Run(const std::vector<std::string>& args);

 private:
  // Each step of the run returns the exit status when the run ends there.
  std::optional<int> ReadArguments(const std::vector<std::string>& args);
  std::optional<int> OpenInput();
  std::optional<int> JudgeInput();
  // Refuses a table name that leads to the input or to no regular file, and
  // asks before an existing table is replaced.
  std::optional<int> CheckTable();
  int WriteTable();
  // Prints `text` and returns `status`.
  int End(std::string_view text, int status);

  const std::string& pvx_name() const { return names_[0]; }
  const std::string& table_name() const { return names_[1]; }

  const PvxoutEnvironment& env_;
  Console& console_;
  std::vector<std::string> names_;
  std::uint8_t language_driver_ = kDbfNoLanguageDriver;
  PosixFile in_file_;
  struct stat input_ = {};
  std::uint32_t record_count_ = 0;
};

int PvxoutRun::Run(const std::vector<std::string>& args) {
  console_.Write(kBanner);
  if (const std::optional<int> status = ReadArguments(args)) return *status;
  if (const std::optional<int> status = OpenInput()) return *status;
  // The input is judged before anything touches the table's name.
  if (const std::optional<int> status = JudgeInput()) return *status;
  if (const std::optional<int> status = CheckTable()) return *status;
  return WriteTable();
}

std::optional<int> PvxoutRun::ReadArguments(const std::vector<std::string>& args) {
  // The options may stand anywhere; the other arguments are the file names.
  for (const std::string& arg : args) {
    if (!IsCodePageOption(arg)) {
      names_.push_back(arg);
    } else if (const std::optional<std::uint8_t> driver = CodePageOption(arg)) {
      language_driver_ = *driver;
    } else {
      const std::string unknown =
          arg + ": unknown code page; accepted are " + DbfCodePageNumbers() + ".\r\n\n";
      return End(unknown, kPvxoutUsage);
    }
  }
  if (names_.size() < 2) return End(kUsage, kPvxoutUsage);
  return std::nullopt;
}

std::optional<int> PvxoutRun::OpenInput() {
  FileSystem& files = env_.files;
  // O_NONBLOCK keeps a FIFO from holding the run before it is refused as no regular file.
  int error = 0;
  in_file_ = files.Open(pvx_name(), O_RDONLY | O_NONBLOCK, 0, error);
  if (!in_file_.is_open() || files.StatFile(in_file_, input_) != 0 || !S_ISREG(input_.st_mode)) {
    return End(kCannotOpenInput, kPvxoutCannotOpenInput);
  }
  // A running pvxin holds an exclusive lock: the file is measured and read
  // only between two runs, never halfway through a record being written.
  if (files.Lock(in_file_, LockMode::kShared) != 0 || files.StatFile(in_file_, input_) != 0) {
    return End(kCannotOpenInput, kPvxoutCannotOpenInput);
  }
  return std::nullopt;
}

std::optional<int> PvxoutRun::JudgeInput() {
  const std::int64_t PVXlength = input_.st_size;
  if (PVXlength <= 0) return End(kInputEmpty, kPvxoutInputEmpty);
  const std::int64_t PVXnumOfRecords = WholeRecords(PVXlength);
  if (PVXlength % static_cast<std::int64_t>(kRecordSize) != 0 || PVXnumOfRecords > UINT32_MAX) {
    return End(kBadFormat, kPvxoutBadFormat);
  }
  record_count_ = static_cast<std::uint32_t>(PVXnumOfRecords);
  // A year that the header cannot hold is refused rather than stamped wrong.
  if (!DbfYearFits(env_.today.year)) return End(kDateOutOfRange, kPvxoutCannotCreateTable);
  return std::nullopt;
}

std::optional<int> PvxoutRun::CheckTable() {
  struct stat table;
  const bool table_exists = env_.files.StatName(table_name(), table) == 0;
  if (table_exists && table.st_dev == input_.st_dev && table.st_ino == input_.st_ino) {
    return End(kSameFile, kPvxoutSameFile);
  }
  // A folder or a device under the table's name is no table to replace.
  if (table_exists && !S_ISREG(table.st_mode)) {
    return End(kCannotCreateTable, kPvxoutCannotCreateTable);
  }
  if (!table_exists) return std::nullopt;
  console_.Write(kTableExists);
  console_.Write(kQuestion);
  console_.Flush();
  const int KeyIn = env_.answer();
  if (KeyIn != 'Y' && KeyIn != 'y') return kPvxoutComplete;  // nothing more to say
  return std::nullopt;
}

int PvxoutRun::WriteTable() {
  TempTable temp(table_name(), 0666 & ~env_.umask, env_.files);
  if (!temp.is_open()) return End(kCannotCreateTable, kPvxoutCannotCreateTable);

  console_.Write(kProcessing);
  ProgressRow progress(console_, kProgressCursorColumn, kProgressNumberColumn, "", "");
  RoutedFile input(env_.files, in_file_);
  EarlyWriteback table_file(env_.files, temp.file(), 0);
  const ConvertResult result =
      ConvertTable(input, table_file, record_count_, env_.today, progress, language_driver_);
  progress.Finish();
  switch (result.status) {
    case ConvertStatus::kReadFailed:
      return End(kReadFailed, kPvxoutInputFailed);
    case ConvertStatus::kWriteFailed:
      return End(kWriteFailed, kPvxoutTableFailed);
    case ConvertStatus::kComplete:
      break;
  }
  if (env_.files.Close(in_file_) != 0) return End(kCloseInputFailed, kPvxoutInputFailed);
  if (temp.ReplaceTable() != 0) return End(kCloseTableFailed, kPvxoutTableFailed);
  return End(kComplete, kPvxoutComplete);
}

int PvxoutRun::End(std::string_view text, int status) {
  console_.Write(text);
  console_.Flush();
  return status;
}

}  // namespace

int RunPvxout(const std::vector<std::string>& args, const PvxoutEnvironment& env) {
  return PvxoutRun(env).Run(args);
}

}  // namespace pvx
