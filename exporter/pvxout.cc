#include "exporter/pvxout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/background_writeback.h"
#include "common/buffered_io.h"
#include "common/command_line.h"
#include "common/contact_record.h"
#include "common/error_output.h"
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

// The reasons on standard error that are no errno's.
constexpr std::string_view kEmptyReason = "is empty";
constexpr std::string_view kNotWholeRecordsReason = "is no multiple of 218 bytes";
constexpr std::string_view kTooManyRecordsReason = "holds more records than a table can count";
constexpr std::string_view kCutShortReason = "ended before its last record";
static_assert(kRecordSize == 218);

// "Processing Record number" ends in column 24; the number starts in column 26.
constexpr int kProgressCursorColumn = 25;
constexpr int kProgressNumberColumn = 26;

std::string_view NotRegularReason(mode_t mode) {
  return S_ISDIR(mode) ? std::strerror(EISDIR) : "is no regular file";
}

class PvxoutRun {
 public:
  PvxoutRun(const PvxoutOptions& options, const PvxoutEnvironment& env)
      : options_(options),
        env_(env),
        console_(env.console),
        errors_("pvxout", env.console, env.errors),
        stream_(in_input_) {}
  int Run();

 private:
  // Each step of the run returns the exit status when the run ends there.
  std::optional<int> CheckNames();
  std::optional<int> OpenInput();
  // A stream is empty when not one byte can be read; its length is known at its end.
  std::optional<int> ReadAheadStream();
  std::optional<int> JudgeInput();
  // Refuses a table name that leads to the input or to no regular file, and
  // asks before an existing table is replaced.
  std::optional<int> CheckTable();
  int WriteTable();
  // The records of a stream are counted only at its end: the header, written
  // first, is written again with the count. Returns an errno value, or 0.
  int RewriteHeader(PosixFile& table, std::uint32_t count);
  // Prints `text` and returns `status`.
  int End(std::string_view text, int status);
  // A refusal or failure: the console's text, then the line on standard error.
  int Refuse(std::string_view text, int status, const std::string& name, std::string_view reason);

  const std::string& pvx_name() const { return options_.names[0]; }
  const std::string& table_name() const { return options_.names[1]; }
  bool from_stream() const { return pvx_name() == kStandardInputName; }

  const PvxoutOptions& options_;
  const PvxoutEnvironment& env_;
  Console& console_;
  ErrorOutput errors_;
  PosixFile in_file_;
  RoutedFile in_input_{env_.files, in_file_};
  ReadAheadInput stream_;
  struct stat input_ = {};
  std::uint32_t record_count_ = 0;
};

int PvxoutRun::Run() {
  console_.Write(kBanner);
  if (const std::optional<int> status = CheckNames()) return *status;
  if (const std::optional<int> status = OpenInput()) return *status;
  if (const std::optional<int> status = ReadAheadStream()) return *status;
  // The input is judged before anything touches the table's name.
  if (const std::optional<int> status = JudgeInput()) return *status;
  if (const std::optional<int> status = CheckTable()) return *status;
  return WriteTable();
}

std::optional<int> PvxoutRun::CheckNames() {
  if (options_.names.size() >= 2) return std::nullopt;
  console_.Write(kUsage);
  errors_.ComplainOfMissingNames(options_.names);
  return kPvxoutUsage;
}

std::optional<int> PvxoutRun::OpenInput() {
  FileSystem& files = env_.files;
  // O_NONBLOCK keeps a FIFO from holding the run before it is refused as no regular file.
  int error = 0;
  in_file_ = from_stream() ? files.Duplicate(STDIN_FILENO, error)
                           : files.Open(pvx_name(), O_RDONLY | O_NONBLOCK, 0, error);
  if (!in_file_.is_open() || (error = files.StatFile(in_file_, input_)) != 0) {
    return Refuse(kCannotOpenInput, kPvxoutCannotOpenInput, pvx_name(), std::strerror(error));
  }
  // Standard input is read as it comes.
  if (from_stream()) return std::nullopt;
  if (!S_ISREG(input_.st_mode)) {
    return Refuse(kCannotOpenInput, kPvxoutCannotOpenInput, pvx_name(),
                  NotRegularReason(input_.st_mode));
  }
  // A running pvxin holds an exclusive lock: the file is measured and read
  // only between two runs, never halfway through a record being written.
  if ((error = files.Lock(in_file_, LockMode::kShared)) != 0 ||
      (error = files.StatFile(in_file_, input_)) != 0) {
    return Refuse(kCannotOpenInput, kPvxoutCannotOpenInput, pvx_name(), std::strerror(error));
  }
  return std::nullopt;
}

std::optional<int> PvxoutRun::ReadAheadStream() {
  if (!from_stream()) return std::nullopt;
  const ReadResult first = stream_.ReadAhead();
  if (first.error != 0) {
    return Refuse(kReadFailed, kPvxoutInputFailed, pvx_name(), std::strerror(first.error));
  }
  if (first.count == 0) return Refuse(kInputEmpty, kPvxoutInputEmpty, pvx_name(), kEmptyReason);
  return std::nullopt;
}

std::optional<int> PvxoutRun::JudgeInput() {
  // A stream's records are counted as they come, up to what a table can count.
  record_count_ = UINT32_MAX;
  if (!from_stream()) {
    const std::int64_t PVXlength = input_.st_size;
    if (PVXlength <= 0) return Refuse(kInputEmpty, kPvxoutInputEmpty, pvx_name(), kEmptyReason);
    if (PVXlength % static_cast<std::int64_t>(kRecordSize) != 0) {
      return Refuse(kBadFormat, kPvxoutBadFormat, pvx_name(), kNotWholeRecordsReason);
    }
    const std::int64_t PVXnumOfRecords = WholeRecords(PVXlength);
    if (PVXnumOfRecords > UINT32_MAX) {
      return Refuse(kBadFormat, kPvxoutBadFormat, pvx_name(), kTooManyRecordsReason);
    }
    record_count_ = static_cast<std::uint32_t>(PVXnumOfRecords);
  }
  // A year that the header cannot hold is refused rather than stamped wrong.
  if (!DbfYearFits(env_.today.year)) {
    return Refuse(kDateOutOfRange, kPvxoutCannotCreateTable, table_name(),
                  "today's year " + std::to_string(env_.today.year) +
                      " cannot be stored in its header (years 1900 to 2155)");
  }
  return std::nullopt;
}

std::optional<int> PvxoutRun::CheckTable() {
  struct stat table;
  const bool table_exists = env_.files.StatName(table_name(), table) == 0;
  if (table_exists && table.st_dev == input_.st_dev && table.st_ino == input_.st_ino) {
    return Refuse(kSameFile, kPvxoutSameFile, table_name(),
                  "is the same file as the contact record file");
  }
  // A folder or a device under the table's name is no table to replace.
  if (table_exists && !S_ISREG(table.st_mode)) {
    return Refuse(kCannotCreateTable, kPvxoutCannotCreateTable, table_name(),
                  NotRegularReason(table.st_mode));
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
  if (!temp.is_open()) {
    return Refuse(kCannotCreateTable, kPvxoutCannotCreateTable, table_name(),
                  std::strerror(temp.error()));
  }

  console_.Write(kProcessing);
  ProgressRow progress(console_, kProgressCursorColumn, kProgressNumberColumn, "", "");
  InputFile& records = from_stream() ? static_cast<InputFile&>(stream_) : in_input_;
  const ConvertResult result = [&] {
    // Writeback is started from a thread of its own, which ends before the table is touched again.
    BackgroundWriteback table_file(env_.files, temp.file(), 0);
    return ConvertTable(records, table_file, record_count_, env_.today, progress,
                        options_.language_driver,
                        from_stream() ? RecordsEnd::kAtEndOfStream : RecordsEnd::kAtCount);
  }();
  progress.Finish();
  switch (result.status) {
    case ConvertStatus::kReadFailed:
      return Refuse(kReadFailed, kPvxoutInputFailed, pvx_name(),
                    result.error != 0 ? std::strerror(result.error) : kCutShortReason);
    case ConvertStatus::kWriteFailed:
      return Refuse(kWriteFailed, kPvxoutTableFailed, table_name(), std::strerror(result.error));
    case ConvertStatus::kNotWholeRecords:
      return Refuse(kBadFormat, kPvxoutBadFormat, pvx_name(), kNotWholeRecordsReason);
    case ConvertStatus::kTooManyRecords:
      return Refuse(kBadFormat, kPvxoutBadFormat, pvx_name(), kTooManyRecordsReason);
    case ConvertStatus::kComplete:
      break;
  }
  if (from_stream()) {
    if (const int error = RewriteHeader(temp.file(), result.records); error != 0) {
      return Refuse(kWriteFailed, kPvxoutTableFailed, table_name(), std::strerror(error));
    }
  }
  if (const int error = env_.files.Close(in_file_); error != 0) {
    return Refuse(kCloseInputFailed, kPvxoutInputFailed, pvx_name(), std::strerror(error));
  }
  if (const int error = temp.ReplaceTable(); error != 0) {
    return Refuse(kCloseTableFailed, kPvxoutTableFailed, table_name(), std::strerror(error));
  }
  return End(kComplete, kPvxoutComplete);
}

int PvxoutRun::RewriteHeader(PosixFile& table, std::uint32_t count) {
  const DbfHeader header = StampHeader(env_.today, count, options_.language_driver);
  if (const int error = env_.files.Seek(table, 0); error != 0) return error;
  return env_.files.Write(table, header);
}

int PvxoutRun::End(std::string_view text, int status) {
  console_.Write(text);
  console_.Flush();
  return status;
}

}  // namespace

int PvxoutRun::Refuse(std::string_view text, int status, const std::string& name,
                      std::string_view reason) {
  console_.Write(text);
  errors_.Complain(name, reason);
  return status;
}

int RunPvxout(const PvxoutOptions& options, const PvxoutEnvironment& env) {
  return PvxoutRun(options, env).Run();
}

}  // namespace pvx
