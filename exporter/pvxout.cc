#include "exporter/pvxout.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "common/buffered_io.h"
#include "common/command_line.h"
#include "common/contact_record.h"
#include "common/error_output.h"
#include "common/file_kind.h"
#include "common/file_system.h"
#include "common/posix_file.h"
#include "common/standard_streams.h"
#include "exporter/format_conversion.h"
#include "exporter/output_format.h"
#include "exporter/standard_output.h"
#include "exporter/table_converter.h"
#include "exporter/table_target.h"
#include "exporter/temp_table.h"
#include "exporter/xlsx_workbook.h"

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
constexpr std::string_view kTooManyRowsReason =
    "holds more records than a sheet has rows (1048575)";
static_assert(kXlsxMostRecords == 1048575);
constexpr std::string_view kCutShortReason = "ended before its last record";
constexpr std::string_view kNoAnswerReason = "no answer could be read; the table was kept";
constexpr std::string_view kKeptReason = "kept";
static_assert(kRecordSize == 218);

// "Processing Record number" ends in column 24; the number starts in column 26.
constexpr int kProgressCursorColumn = 25;
constexpr int kProgressNumberColumn = 26;

std::string_view NotRegularReason(mode_t mode) {
  return S_ISDIR(mode) ? std::strerror(EISDIR) : "is no regular file";
}

// Why a file that stands where the table goes, of `mode`, is not replaced by one of `format`.
std::string KeptReason(TableState state, mode_t mode, OutputFormat format) {
  switch (state) {
    case TableState::kNoRegularFile:
      return std::string(NotRegularReason(mode));
    case TableState::kWriteProtected:
      return "is write-protected";
    case TableState::kUnreadable:
      return "cannot be read to tell whether it is " + std::string(OutputFormatFile(format));
    default:
      return "is not " + std::string(OutputFormatFile(format));
  }
}

std::string_view TooManyRecordsReason(OutputFormat format) {
  return format == OutputFormat::kXlsx ? kTooManyRowsReason : kTooManyRecordsReason;
}

class PvxoutRun {
 public:
  PvxoutRun(const PvxoutOptions& options, const PvxoutEnvironment& env)
      : options_(options),
        env_(env),
        console_(env.console),
        errors_("pvxout", env.console, env.errors),
        stream_(in_input_),
        conversion_(options, env) {}
  // Runs the steps; memory that runs out on the way is a failed write of the table.
  int Run();

 private:
  int RunSteps();
  // Each step of the run returns the exit status when the run ends there.
  std::optional<int> CheckNames();
  std::optional<int> OpenInput();
  // A stream is empty when not one byte can be read; its length is known at its end.
  std::optional<int> ReadAheadStream();
  std::optional<int> JudgeInput();
  // Follows the table's name to the file it leads to, and judges what stands there.
  std::optional<int> CheckTable();
  // Refuses a table name that leads to the input or to a file that may not
  // be replaced, and asks before an existing table is replaced unless --yes
  // has answered. Its texts follow `before`; sets table_exists_ and table_.
  std::optional<int> ConsentToWrite(std::string_view before);
  int WriteTable();
  // With OUT named -: the records converted straight into standard output,
  // or, where the format cannot be written to a stream as it goes (a
  // workbook, and a table whose record count a stream gives only at its
  // end), into an unnamed temporary file that is then copied there.
  int WriteToStandardOutput();
  std::optional<int> CloseInput();
  // The conversion into `table`, with its failures told: a failed write ends
  // the run with `write_failed`. Writeback is started only with `writeback`.
  std::optional<int> Convert(PosixFile& table, int write_failed, bool writeback);
  // A write to standard output failed: told as a failed write to it is.
  int StandardOutputFailed(int error);
  // Gives the complete table its name: over the table that was there, or,
  // where there was none, only while the name is still free. A table that
  // another program made meanwhile is judged and asked about as one that
  // was there from the start.
  int PlaceTable(TempTable& temp);
  // Prints `text` and returns `status`.
  int End(std::string_view text, int status);
  // A refusal or failure: the console's text, then the line on standard error.
  int Refuse(std::string_view text, int status, const std::string& name, std::string_view reason);

  const std::string& pvx_name() const { return options_.names[0]; }
  const std::string& table_name() const { return options_.names[1]; }
  bool from_stream() const { return pvx_name() == kStandardInputName; }
  bool to_standard_output() const { return table_name() == kStandardInputName; }

  const PvxoutOptions& options_;
  const PvxoutEnvironment& env_;
  Console& console_;
  ErrorOutput errors_;
  PosixFile in_file_;
  RoutedFile in_input_{env_.files, in_file_};
  ReadAheadInput stream_;
  struct stat input_ = {};
  std::uint32_t record_count_ = 0;
  std::string target_;  // where the table goes (TableTarget)
  bool table_exists_ = false;
  struct stat table_ = {};  // the table there, when it exists
  FormatConversion conversion_;
};

int PvxoutRun::Run() {
  try {
    return RunSteps();
  } catch (const std::bad_alloc&) {
    // The temporary table has gone with the steps' unwinding; an existing table stays.
    return Refuse(kWriteFailed, kPvxoutTableFailed,
                  options_.names.size() >= 2 ? table_name() : std::string(), std::strerror(ENOMEM));
  }
}

int PvxoutRun::RunSteps() {
  // A file size limit is then a failed write (EFBIG), reported as one, and
  // not a kill that leaves a temporary table behind.
  ::signal(SIGXFSZ, SIG_IGN);
  console_.Write(kBanner);
  if (const std::optional<int> status = CheckNames()) return *status;
  if (const std::optional<int> status = OpenInput()) return *status;
  if (const std::optional<int> status = ReadAheadStream()) return *status;
  // The input is judged before anything touches the table's name.
  if (const std::optional<int> status = JudgeInput()) return *status;
  if (to_standard_output()) return WriteToStandardOutput();
  if (const std::optional<int> status = CheckTable()) return *status;
  return WriteTable();
}

std::optional<int> PvxoutRun::CheckNames() {
  if (options_.names.size() == 2) return std::nullopt;
  console_.Write(kUsage);
  // A third name is refused: a shell's glob may have made it, and it would
  // have made the table's name out of a file meant as something else.
  if (options_.names.size() < 2) {
    errors_.ComplainOfMissingNames(options_.names);
  } else {
    errors_.ComplainOfExtraNames(options_.names);
  }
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
  // A stream's records are counted as they come, up to what the format can hold.
  record_count_ = conversion_.MostRecords();
  if (!from_stream()) {
    const std::int64_t PVXlength = input_.st_size;
    if (PVXlength <= 0) return Refuse(kInputEmpty, kPvxoutInputEmpty, pvx_name(), kEmptyReason);
    // Before the length: a table is one whatever its length, so the names
    // given the wrong way round are told as such.
    FileStart start;
    if (const int error = ReadFileStart(env_.files, in_file_, start); error != 0) {
      return Refuse(kReadFailed, kPvxoutInputFailed, pvx_name(), std::strerror(error));
    }
    if (const FileKind kind = start.kind(); kind != FileKind::kContactRecords) {
      return Refuse(kBadFormat, kPvxoutBadFormat, pvx_name(),
                    NotContactRecordsReason(kind, start.length));
    }
    if (PVXlength % static_cast<std::int64_t>(kRecordSize) != 0) {
      return Refuse(kBadFormat, kPvxoutBadFormat, pvx_name(), kNotWholeRecordsReason);
    }
    const std::int64_t PVXnumOfRecords = WholeRecords(PVXlength);
    if (PVXnumOfRecords > conversion_.MostRecords()) {
      return Refuse(kBadFormat, kPvxoutBadFormat, pvx_name(),
                    TooManyRecordsReason(options_.format));
    }
    record_count_ = static_cast<std::uint32_t>(PVXnumOfRecords);
  }
  // A year that the header cannot hold is refused rather than stamped wrong;
  // the text formats hold no date.
  if (options_.format == OutputFormat::kDbf && !DbfYearFits(env_.today.year)) {
    return Refuse(kDateOutOfRange, kPvxoutCannotCreateTable, table_name(),
                  "today's year " + std::to_string(env_.today.year) +
                      " cannot be stored in its header (years 1900 to 2155)");
  }
  return std::nullopt;
}

std::optional<int> PvxoutRun::CheckTable() {
  // A link that cannot be followed would be replaced by the table.
  if (const int error = TableTarget(env_.files, table_name(), target_); error != 0) {
    return Refuse(kCannotCreateTable, kPvxoutCannotCreateTable, table_name(), std::strerror(error));
  }
  return ConsentToWrite("");
}

std::optional<int> PvxoutRun::ConsentToWrite(std::string_view before) {
  const TableState state = TableStateAt(env_.files, target_, options_.format, input_, table_);
  table_exists_ = state != TableState::kMissing;
  if (!table_exists_ || (state == TableState::kReplaceable && options_.replace_without_asking)) {
    return std::nullopt;
  }
  console_.Write(before);
  if (state == TableState::kSameAsInput) {
    return Refuse(kSameFile, kPvxoutSameFile, table_name(),
                  "is the same file as the contact record file");
  }
  if (state != TableState::kReplaceable) {
    return Refuse(kCannotCreateTable, kPvxoutCannotCreateTable, table_name(),
                  KeptReason(state, table_.st_mode, options_.format));
  }
  console_.Write(kTableExists);
  console_.Write(kQuestion);
  console_.Flush();
  const int KeyIn = env_.answer();
  if (KeyIn == 'Y' || KeyIn == 'y') return std::nullopt;
  // A no is an answer: the run did what it was told, and says what became of the table.
  if (KeyIn >= 0) {
    errors_.Complain(table_name(), kKeptReason);
    return kPvxoutComplete;
  }
  // A job without a terminal must not pass for one that was answered.
  errors_.Complain(table_name(), kNoAnswerReason);
  return kPvxoutNoAnswer;
}

int PvxoutRun::WriteTable() {
  TempTable temp(target_, 0666 & ~env_.umask, env_.files);
  int create_error = temp.is_open() ? 0 : temp.error();
  if (create_error == 0 && table_exists_) {
    create_error = TakeOverOwnerAndMode(env_.files, temp.file(), table_);
  }
  if (create_error != 0) {
    return Refuse(kCannotCreateTable, kPvxoutCannotCreateTable, table_name(),
                  std::strerror(create_error));
  }
  if (const std::optional<int> status = Convert(temp.file(), kPvxoutTableFailed, true)) {
    return *status;
  }
  if (const std::optional<int> status = CloseInput()) return *status;
  return PlaceTable(temp);
}

int PvxoutRun::WriteToStandardOutput() {
  FileSystem& files = env_.files;
  int error = 0;
  struct stat out_status;
  PosixFile out = files.Duplicate(STDOUT_FILENO, error);
  if (!out.is_open() || (error = files.StatFile(out, out_status)) != 0) {
    return StandardOutputFailed(error);
  }
  // `pvxout c.pvx - >>c.pvx` would append the table to the records it reads.
  if (S_ISREG(out_status.st_mode) && SameFile(out_status, input_)) {
    return Refuse(kSameFile, kPvxoutSameFile, table_name(),
                  "is the same file as the contact record file");
  }
  if (!SpoolsStandardOutput(options_.format, from_stream())) {
    if (const std::optional<int> status = Convert(out, kExitWriteError, false)) return *status;
    if (const std::optional<int> status = CloseInput()) return *status;
    return End(kComplete, kPvxoutComplete);
  }
  const std::string folder = SpoolFolder();
  TempTable spool(folder + "/pvxout", 0600, files);
  if (!spool.is_open()) {
    return Refuse(kCannotCreateTable, kPvxoutCannotCreateTable, folder,
                  std::strerror(spool.error()));
  }
  if (const std::optional<int> status = Convert(spool.file(), kPvxoutTableFailed, false)) {
    return *status;
  }
  if (const std::optional<int> status = CloseInput()) return *status;
  if (const CopyOutResult copied = CopyOut(files, spool.file(), out); copied.spool_error != 0) {
    return Refuse(kWriteFailed, kPvxoutTableFailed, table_name(),
                  std::strerror(copied.spool_error));
  } else if (copied.out_error != 0) {
    return StandardOutputFailed(copied.out_error);
  }
  return End(kComplete, kPvxoutComplete);
}

std::optional<int> PvxoutRun::CloseInput() {
  if (const int error = env_.files.Close(in_file_); error != 0) {
    return Refuse(kCloseInputFailed, kPvxoutInputFailed, pvx_name(), std::strerror(error));
  }
  return std::nullopt;
}

int PvxoutRun::StandardOutputFailed(int error) {
  console_.Write(kWriteFailed);
  errors_.Complain("write error", std::strerror(error));
  return kExitWriteError;
}

std::optional<int> PvxoutRun::Convert(PosixFile& table, int write_failed, bool writeback) {
  console_.Write(kProcessing);
  ProgressRow progress(console_, kProgressCursorColumn, kProgressNumberColumn, "", "");
  const ConvertResult result = [&] {
    try {
      InputFile& records = from_stream() ? static_cast<InputFile&>(stream_) : in_input_;
      const RecordsEnd end = from_stream() ? RecordsEnd::kAtEndOfStream : RecordsEnd::kAtCount;
      return conversion_.Convert(records, record_count_, end, table, progress, writeback);
    } catch (const std::bad_alloc&) {
      // The failure follows the number of the last record converted, as any other.
      progress.Finish();
      throw;
    }
  }();
  progress.Finish();
  switch (result.status) {
    case ConvertStatus::kReadFailed:
      return Refuse(kReadFailed, kPvxoutInputFailed, pvx_name(),
                    result.error != 0 ? std::strerror(result.error) : kCutShortReason);
    case ConvertStatus::kWriteFailed:
      if (write_failed == kExitWriteError) return StandardOutputFailed(result.error);
      return Refuse(kWriteFailed, write_failed, table_name(), std::strerror(result.error));
    case ConvertStatus::kNotWholeRecords:
      return Refuse(kBadFormat, kPvxoutBadFormat, pvx_name(), kNotWholeRecordsReason);
    case ConvertStatus::kTooManyRecords:
      return Refuse(kBadFormat, kPvxoutBadFormat, pvx_name(),
                    TooManyRecordsReason(options_.format));
    case ConvertStatus::kComplete:
      break;
  }
  if (from_stream() && options_.format == OutputFormat::kDbf) {
    if (const int error = conversion_.RewriteHeader(table, result.records); error != 0) {
      return Refuse(kWriteFailed, kPvxoutTableFailed, table_name(), std::strerror(error));
    }
  }
  return std::nullopt;
}

int PvxoutRun::PlaceTable(TempTable& temp) {
  int error = temp.PutInPlace(table_exists_);
  if (error == EEXIST && !table_exists_) {
    if (const std::optional<int> status = ConsentToWrite("\r\n")) return *status;
    error = table_exists_ ? TakeOverOwnerAndMode(env_.files, temp.file(), table_) : 0;
    if (error == 0) error = temp.PutInPlace(table_exists_);
  }
  if (error != 0) {
    return Refuse(kCloseTableFailed, kPvxoutTableFailed, table_name(), std::strerror(error));
  }
  return End(kComplete, kPvxoutComplete);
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
