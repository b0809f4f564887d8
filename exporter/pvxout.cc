#include "exporter/pvxout.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "common/atomic_output_file.h"
#include "common/command_line.h"
#include "common/error_output.h"
#include "common/file_system.h"
#include "common/posix_file.h"
#include "common/standard_streams.h"
#include "exporter/format_conversion.h"
#include "exporter/output_format.h"
#include "exporter/pvxout_input.h"
#include "exporter/pvxout_report.h"
#include "exporter/standard_output.h"
#include "exporter/table_target.h"
#include "formats/pdf/label_font.h"

namespace pvx {
namespace {

// "Processing Record number" ends in column 24; the number starts in column 26.
constexpr int kProgressCursorColumn = 25;
constexpr int kProgressNumberColumn = 26;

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

class PvxoutRun {
 public:
  PvxoutRun(const PvxoutOptions& options, const PvxoutEnvironment& env)
      : options_(options),
        env_(env),
        report_(env, options.format, options.quiet),
        input_(options, env, report_),
        conversion_(options, env) {}
  // Runs the steps; memory that runs out on the way is a failed write of the table.
  int Run();

 private:
  int RunSteps();
  // Each step of the run returns the exit status when the run ends there.
  std::optional<int> CheckNames();
  // A year that the table's header cannot hold.
  std::optional<int> CheckDate();
  // Label sheets without the font they are set in.
  std::optional<int> CheckFont();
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
  // The conversion into `table`, with its failures told: a failed write ends
  // the run with `write_failed`. Writeback is started only with `writeback`.
  std::optional<int> Convert(PosixFile& table, int write_failed, bool writeback);
  // Gives the complete table its name: over the table that was there, or,
  // where there was none, only while the name is still free. A table that
  // another program made meanwhile is judged and asked about as one that
  // was there from the start.
  int PlaceTable(AtomicOutputFile& temp);
  // The end of a run that did what it was told: "Conversion Complete.", unless quiet.
  int Complete();

  const std::string& pvx_name() const { return options_.names[0]; }
  const std::string& table_name() const { return options_.names[1]; }
  bool to_standard_output() const { return NamesStandardOutput(table_name()); }

  const PvxoutOptions& options_;
  const PvxoutEnvironment& env_;
  RunReport report_;
  Console& console_ = report_.console();
  ErrorOutput& errors_ = report_.errors();
  PvxoutInput input_;
  std::string target_;  // where the table goes (TableTarget)
  bool table_exists_ = false;
  struct stat table_ = {};  // the table there, when it exists
  FormatConversion conversion_;
  std::uint32_t records_converted_ = 0;
};

int PvxoutRun::Run() {
  try {
    return RunSteps();
  } catch (const std::bad_alloc&) {
    // The temporary table has gone with the steps' unwinding; an existing table stays.
    return report_.Refuse(kWriteFailed, kPvxoutTableFailed,
                          options_.names.size() >= 2 ? table_name() : std::string(),
                          std::strerror(ENOMEM));
  }
}

int PvxoutRun::RunSteps() {
  // A file size limit is then a failed write (EFBIG), reported as one, and
  // not a kill that leaves a temporary table behind.
  ::signal(SIGXFSZ, SIG_IGN);
  if (!options_.quiet) report_.Say(kBanner);
  if (const std::optional<int> status = CheckNames()) return *status;
  if (const std::optional<int> status = input_.Open()) return *status;
  if (const std::optional<int> status = input_.ReadAheadStream()) return *status;
  // The input is judged before anything touches the table's name.
  if (const std::optional<int> status = input_.Judge(conversion_.MostRecords())) return *status;
  if (const std::optional<int> status = CheckDate()) return *status;
  if (const std::optional<int> status = CheckFont()) return *status;
  if (to_standard_output()) return WriteToStandardOutput();
  if (const std::optional<int> status = CheckTable()) return *status;
  return WriteTable();
}

std::optional<int> PvxoutRun::CheckNames() {
  if (options_.names.size() == 2) return std::nullopt;
  report_.Say(kUsage);
  // A third name is refused: a shell's glob may have made it, and it would
  // have made the table's name out of a file meant as something else.
  if (options_.names.size() < 2) {
    errors_.ComplainOfMissingNames(options_.names);
  } else {
    errors_.ComplainOfExtraNames(options_.names);
  }
  return kExitUsage;
}

std::optional<int> PvxoutRun::CheckDate() {
  // A year that the header cannot hold is refused rather than stamped wrong;
  // the text formats hold no date.
  if (options_.format == OutputFormat::kDbf && !DbfYearFits(env_.today.year)) {
    return report_.Refuse(kDateOutOfRange, kPvxoutCannotCreateTable, table_name(),
                          "today's year " + std::to_string(env_.today.year) +
                              " cannot be stored in its header (years 1900 to 2155)");
  }
  return std::nullopt;
}

std::optional<int> PvxoutRun::CheckFont() {
  if (options_.format != OutputFormat::kPdf || LabelFontInstalled()) return std::nullopt;
  return report_.Refuse(kCannotCreateTable, kPvxoutCannotCreateTable, table_name(),
                        kLabelFontMissingReason);
}

std::optional<int> PvxoutRun::CheckTable() {
  // A link that cannot be followed would be replaced by the table.
  if (const int error = TableTarget(env_.files, table_name(), target_); error != 0) {
    return report_.Refuse(kCannotCreateTable, kPvxoutCannotCreateTable, table_name(),
                          std::strerror(error));
  }
  return ConsentToWrite("");
}

std::optional<int> PvxoutRun::ConsentToWrite(std::string_view before) {
  const TableState state =
      TableStateAt(env_.files, target_, options_.format, input_.status(), table_);
  table_exists_ = state != TableState::kMissing;
  if (!table_exists_ || (state == TableState::kReplaceable && options_.replace_without_asking)) {
    return std::nullopt;
  }
  console_.Write(before);
  if (state == TableState::kSameAsInput) {
    return report_.Refuse(kSameFile, kPvxoutSameFile, table_name(), kSameAsInputReason);
  }
  if (state != TableState::kReplaceable) {
    return report_.Refuse(kCannotCreateTable, kPvxoutCannotCreateTable, table_name(),
                          KeptReason(state, table_.st_mode, options_.format));
  }
  report_.Say(kTableExists);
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
  AtomicOutputFile temp(target_, 0666 & ~env_.umask, env_.files);
  int create_error = temp.is_open() ? 0 : temp.error();
  if (create_error == 0 && table_exists_) {
    create_error = TakeOverOwnerAndMode(env_.files, temp.file(), table_);
  }
  if (create_error != 0) {
    // The new file is made in the folder first: a folder that may not be written is named.
    const bool folder_refused =
        !temp.is_open() && (create_error == EACCES || create_error == EROFS);
    return report_.Refuse(kCannotCreateTable, kPvxoutCannotCreateTable,
                          folder_refused ? FolderOf(target_) : table_name(),
                          std::strerror(create_error));
  }
  if (const std::optional<int> status = Convert(temp.file(), kPvxoutTableFailed, true)) {
    return *status;
  }
  if (const std::optional<int> status = input_.Close()) return *status;
  return PlaceTable(temp);
}

int PvxoutRun::WriteToStandardOutput() {
  FileSystem& files = env_.files;
  int error = 0;
  struct stat out_status;
  PosixFile out = files.Duplicate(STDOUT_FILENO, error);
  if (!out.is_open() || (error = files.StatFile(out, out_status)) != 0) {
    return report_.StandardOutputFailed(error);
  }
  // `pvxout c.pvx - >>c.pvx` would append the table to the records it reads.
  if (S_ISREG(out_status.st_mode) && SameFile(out_status, input_.status())) {
    return report_.Refuse(kSameFile, kPvxoutSameFile, table_name(), kSameAsInputReason);
  }
  if (!SpoolsStandardOutput(options_.format, input_.from_stream())) {
    if (const std::optional<int> status = Convert(out, kExitWriteError, false)) return *status;
    if (const std::optional<int> status = input_.Close()) return *status;
    return Complete();
  }
  const std::string folder = SpoolFolder();
  AtomicOutputFile spool(folder + "/pvxout", 0600, files);
  if (!spool.is_open()) {
    return report_.Refuse(kCannotCreateTable, kPvxoutCannotCreateTable, folder,
                          std::strerror(spool.error()));
  }
  if (const std::optional<int> status = Convert(spool.file(), kPvxoutTableFailed, false)) {
    return *status;
  }
  if (const std::optional<int> status = input_.Close()) return *status;
  if (const CopyResult copied = CopyOut(files, spool.file(), out); copied.in_error != 0) {
    return report_.Refuse(kWriteFailed, kPvxoutTableFailed, table_name(),
                          std::strerror(copied.in_error));
  } else if (copied.out_error != 0) {
    return report_.StandardOutputFailed(copied.out_error);
  }
  return Complete();
}

std::optional<int> PvxoutRun::Convert(PosixFile& table, int write_failed, bool writeback) {
  DiscardingOutput nowhere;  // where a quiet run's numbers go
  Console no_console(nowhere, /*is_terminal=*/false);
  if (!options_.quiet) console_.Write(kProcessing);
  ProgressRow progress(options_.quiet ? no_console : console_, kProgressCursorColumn,
                       kProgressNumberColumn, "", "");
  if (!input_.from_stream()) {
    progress.ShowShare(
        [count = input_.record_count()](std::uint64_t number) { return PercentOf(number, count); });
  }
  const ConvertResult result = [&] {
    try {
      return conversion_.Convert(input_.records(), input_.file(), input_.record_count(),
                                 input_.end(), table, progress, writeback);
    } catch (const std::bad_alloc&) {
      // The failure follows the number of the last record converted, as any other.
      progress.Finish();
      throw;
    }
  }();
  progress.Finish();
  switch (result.status) {
    case ConvertStatus::kReadFailed:
      return report_.Refuse(kReadFailed, kPvxoutInputFailed, pvx_name(),
                            result.error != 0 ? std::strerror(result.error) : kCutShortReason);
    case ConvertStatus::kWriteFailed:
      if (write_failed == kExitWriteError) return report_.StandardOutputFailed(result.error);
      return report_.Refuse(kWriteFailed, write_failed, table_name(), std::strerror(result.error));
    case ConvertStatus::kNotWholeRecords:
      return report_.Refuse(kBadFormat, kPvxoutBadFormat, pvx_name(), kNotWholeRecordsReason);
    case ConvertStatus::kTooManyRecords:
      return report_.Refuse(kBadFormat, kPvxoutBadFormat, pvx_name(), kTooManyRecordsReason);
    case ConvertStatus::kComplete:
      break;
  }
  records_converted_ = result.records;
  if (input_.from_stream() && options_.format == OutputFormat::kDbf) {
    if (const int error = conversion_.RewriteHeader(table, result.records); error != 0) {
      return report_.Refuse(kWriteFailed, kPvxoutTableFailed, table_name(), std::strerror(error));
    }
  }
  if (const std::uint32_t cut = conversion_.labels_cut(); cut > 0) {
    errors_.Complain(
        "", std::to_string(cut) + (cut == 1 ? " label" : " labels") + " had a line cut to fit");
  }
  return std::nullopt;
}

int PvxoutRun::Complete() {
  const int status = report_.End(options_.quiet ? "" : kComplete, kPvxoutComplete);
  // Labels say what of the records pvxin would not read back as they are.
  if (const LabelLosses& losses = conversion_.label_losses(); losses.lost() > 0) {
    errors_.Complain(table_name(), losses.InWords(records_converted_));
  }
  return status;
}

int PvxoutRun::PlaceTable(AtomicOutputFile& temp) {
  int error = temp.PutInPlace(table_exists_);
  if (error == EEXIST && !table_exists_) {
    if (const std::optional<int> status = ConsentToWrite(options_.quiet ? "" : "\n"))
      return *status;
    error = table_exists_ ? TakeOverOwnerAndMode(env_.files, temp.file(), table_) : 0;
    if (error == 0) error = temp.PutInPlace(table_exists_);
  }
  if (error != 0) {
    return report_.Refuse(kCloseTableFailed, kPvxoutTableFailed, table_name(),
                          std::strerror(error));
  }
  return Complete();
}

}  // namespace

int RunPvxout(const PvxoutOptions& options, const PvxoutEnvironment& env) {
  return PvxoutRun(options, env).Run();
}

}  // namespace pvx
