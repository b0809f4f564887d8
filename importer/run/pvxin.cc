#include "importer/run/pvxin.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "importer/pieces/piece_import.h"
#include "importer/rules/label_report.h"
#include "importer/rules/label_text.h"
#include "importer/rules/state_table.h"
#include "importer/run/byte_order_mark.h"
#include "importer/run/contact_file.h"
#include "importer/run/contact_import.h"
#include "importer/run/label_reading.h"
#include "importer/run/state_table_file.h"
#include "importer/run/stop_signals.h"

namespace pvx {
namespace {

// The console's texts, each a line; an empty one is a line end alone.
constexpr std::string_view kBanner[] = {"", "Parvenox File Conversion Utility",
                                        "For use with PVX version 1.4",
                                        "Converts ASCII label files to .PVX files", ""};
constexpr std::string_view kNoStateTable[] = {"", "Unable to open STATEDAT.AAA", ""};
constexpr std::string_view kUsage[] = {"", "Input file and Output file names Required.",
                                       "PVXIN [ASCII file name] [PVX file name]",
                                       "See MANUAL.DOC for more Information.", ""};
constexpr std::string_view kNoLabels[] = {"", "Unable to Open InFile$,", ""};
constexpr std::string_view kSameFile[] = {"", "", "Input file and Output file must be different.",
                                          ""};
constexpr std::string_view kNotContactFile[] = {"", "", "Output file is not a PVX file.", ""};
constexpr std::string_view kFormatting = "Formating New Records";
constexpr std::string_view kRecordNumber = "Record Number";
// The progress row: "Record Number" ends in column 13, and each number follows a blank.
constexpr int kRecordNumberColumn = 14;
static_assert(kRecordNumber.size() + 1 == kRecordNumberColumn);

// The reasons on standard error that are no errno's.
constexpr std::string_view kNoStateEntryReason = "holds no entry of 32 bytes";
static_assert(kStateEntrySize == 32);
constexpr std::string_view kEmptyReason = "is empty";
constexpr std::string_view kSameFileReason = "is the same file as the label file";
constexpr std::string_view kNoRegularFileReason = "is no regular file";
constexpr std::string_view kLineTooLongReason = "holds a line longer than 32767 bytes";
static_assert(kMaxLineLength == 32767);
constexpr std::string_view kInvalidBytesReason = "bytes that are no valid ";

class PvxinRun {
 public:
  PvxinRun(Console& console, const PvxinEnvironment& env, const PvxinOptions& options)
      : console_(console),
        env_(env),
        options_(options),
        errors_("pvxin", console, env.errors),
        labels_(env.files),
        reading_(options.from_code),
        contacts_(env.files) {}
  // Runs the steps; memory that runs out on the way is the fatal report.
  int Run(const std::vector<std::string>& args);

 private:
  // A step that may end the run returns the exit status when it does.
  using Step = std::optional<int> (PvxinRun::*)();

  int RunSteps(const std::vector<std::string>& args);
  // Runs `steps` in order until one ends the run.
  std::optional<int> RunSteps(std::initializer_list<Step> steps);
  void PrintLines(std::span<const std::string_view> lines);
  // The table is loaded before the command line is looked at.
  std::optional<int> LoadStates();
  // Three names or more are refused before anything is opened: a shell's
  // glob may have made them, and the second would be written to.
  std::optional<int> RefuseExtraNames(const std::vector<std::string>& args);
  std::optional<int> CheckCommandLine(const std::vector<std::string>& args);
  // An empty stream is told before the contact file is touched.
  std::optional<int> OpenLabels();
  // Passes over the byte-order mark the labels start with, and notes the
  // character set it names; a character set to convert from reads a mark of
  // its own. It never ends the run.
  std::optional<int> ReadByteOrderMark();
  // Where the records go: the contact file, or for a check nowhere, and no
  // contact file is opened then.
  std::optional<int> OpenDestination();
  // However the two names are spelled, the records must not be written over the labels.
  std::optional<int> RefuseSameFile();
  // Another run appending to the file is waited for; the file is measured
  // only once this run has it to itself.
  std::optional<int> OpenContactFile();
  // Refuses a contact file that is no regular file, or neither empty nor a
  // contact record file (file_kind.h), before a byte is written to it; then
  // cuts the incomplete tail behind its last whole record.
  std::optional<int> CheckContactFile();
  std::optional<int> RefuseContactFile(std::string_view reason);
  // Converts the labels: into the contact file, or for a check nowhere.
  std::optional<int> Import();
  int Finish();

  // Reads the labels as ImportLabelsInPieces() does.
  ImportResult ReadLabels(std::int64_t whole_records, OutputFile& out, BufferedWriter& records,
                          ProgressRow& progress);
  // The fatal report for an import that did not get through; nothing for one that did.
  std::optional<int> FailedImport(const ImportResult& result);
  // The fatal error report: prints it, closes the files (passing on the
  // records still buffered) and waits for a key when someone is at the terminal.
  // `where` and `why`, when given, say more than the report: they follow it
  // on the console and stand on standard error instead of the system's words.
  int Fail(Operation operation, int error, const std::string& where = {},
           std::string_view why = {});
  // The file that `operation` works on, as the user named it.
  const std::string& NameOf(Operation operation) const;

  Console& console_;
  const PvxinEnvironment& env_;
  const PvxinOptions& options_;
  ErrorOutput errors_;
  std::string state_table_name_;
  std::string label_name_;
  std::string contact_name_;
  const std::string no_name_;  // what memory that ran out names
  StateTable states_;
  LabelSource labels_;
  std::optional<StoppableReads> stoppable_;  // a stream's labels while the signals are caught
  LabelReading reading_;                     // the labels' bytes as code page 437
  ContactFile contacts_;
  std::optional<LabelReport> report_;  // with --report and --check
  MarkerTally marked_;                 // the records written, by their markers
  // What a failed run's end says of its records on standard error.
  std::string undone_;
};

int PvxinRun::Run(const std::vector<std::string>& args) {
  try {
    return RunSteps(args);
  } catch (const std::bad_alloc&) {
    return Fail(Operation::kOutOfMemory, ENOMEM);
  }
}

int PvxinRun::RunSteps(const std::vector<std::string>& args) {
  PrintLines(kBanner);
  if (const std::optional<int> status = RefuseExtraNames(args)) return *status;
  if (const std::optional<int> status = LoadStates()) return *status;
  if (const std::optional<int> status = CheckCommandLine(args)) return *status;
  label_name_ = args[0];
  if (!options_.check) {
    contact_name_ = args[1];
    console_.Line(kFormatting);
    console_.Write(kRecordNumber);
    console_.Flush();
  }
  if (const std::optional<int> status =
          RunSteps({&PvxinRun::OpenLabels, &PvxinRun::ReadByteOrderMark, &PvxinRun::OpenDestination,
                    &PvxinRun::Import})) {
    return *status;
  }
  return Finish();
}

std::optional<int> PvxinRun::RunSteps(std::initializer_list<Step> steps) {
  for (const Step step : steps) {
    if (const std::optional<int> status = (this->*step)()) return status;
  }
  return std::nullopt;
}

std::optional<int> PvxinRun::OpenDestination() {
  if (options_.check) return std::nullopt;
  return RunSteps(
      {&PvxinRun::RefuseSameFile, &PvxinRun::OpenContactFile, &PvxinRun::CheckContactFile});
}

void PvxinRun::PrintLines(std::span<const std::string_view> lines) {
  for (const std::string_view line : lines) console_.Line(line);
}

std::optional<int> PvxinRun::LoadStates() {
  const StateTableFile table = LoadStateTable(env_.files, env_.installed_state_table, states_);
  state_table_name_ = table.name;
  if (table.failed) return Fail(*table.failed, table.error);
  if (table.found && states_.StateCount() > 0) return std::nullopt;
  PrintLines(kNoStateTable);
  if (table.found) {
    errors_.Complain(table.name, kNoStateEntryReason);
  } else {
    errors_.Complain(kStateTableFileName, StateTableNotFound(env_.installed_state_table));
  }
  return kExitNoStateTable;
}

std::optional<int> PvxinRun::RefuseExtraNames(const std::vector<std::string>& args) {
  if (args.size() <= 2) return std::nullopt;
  PrintLines(kUsage);
  errors_.ComplainOfExtraNames(args);
  return kExitUsage;
}

std::optional<int> PvxinRun::CheckCommandLine(const std::vector<std::string>& args) {
  if (args.size() >= (options_.check ? 1u : 2u)) return std::nullopt;
  PrintLines(kUsage);
  errors_.ComplainOfMissingNames(args);
  return kExitUsage;
}

std::optional<int> PvxinRun::OpenLabels() {
  if (const int error = labels_.Open(label_name_); error != 0) {
    return Fail(Operation::kOpenLabelFile, error);
  }
  if (const int error = labels_.Measure(); error != 0) {
    return Fail(Operation::kMeasureLabelFile, error);
  }
  if (const int error = labels_.ReadAhead(kLongestByteOrderMark); error != 0) {
    return Fail(Operation::kReadLabelFile, error);
  }
  if (!labels_.empty()) return std::nullopt;
  const bool missing = labels_.missing();
  labels_.Close();
  PrintLines(kNoLabels);
  errors_.Complain(label_name_, missing ? std::strerror(ENOENT) : kEmptyReason);
  return kExitNoLabelFile;
}

std::optional<int> PvxinRun::ReadByteOrderMark() {
  if (options_.from_code) return std::nullopt;
  const ByteOrderMark mark = FindByteOrderMark(labels_.first_bytes());
  labels_.SkipFirst(mark.bytes.size());
  reading_.SetMarkEncoding(std::string(mark.encoding));
  return std::nullopt;
}

std::optional<int> PvxinRun::RefuseSameFile() {
  if (!labels_.IsAt(contact_name_)) return std::nullopt;
  labels_.Close();
  PrintLines(kSameFile);
  errors_.Complain(contact_name_, kSameFileReason);
  return kExitSameFile;
}

std::optional<int> PvxinRun::OpenContactFile() {
  int error = contacts_.Open(contact_name_);
  if (error == 0) error = contacts_.Lock();
  if (error != 0) return Fail(Operation::kOpenContactFile, error);
  if ((error = contacts_.Measure()) != 0) return Fail(Operation::kMeasureContactFile, error);
  return std::nullopt;
}

std::optional<int> PvxinRun::CheckContactFile() {
  if (!contacts_.is_regular()) return RefuseContactFile(kNoRegularFileReason);
  if (const int error = contacts_.Recognise(); error != 0) {
    return Fail(Operation::kReadContactFile, error);
  }
  if (const FileKind kind = contacts_.kind();
      kind != FileKind::kEmpty && kind != FileKind::kContactRecords) {
    return RefuseContactFile(NotContactRecordsReason(kind, contacts_.length()));
  }
  if (const int error = contacts_.CutIncompleteTail(); error != 0) {
    return Fail(Operation::kCutContactFileTail, error);
  }
  return std::nullopt;
}

std::optional<int> PvxinRun::RefuseContactFile(std::string_view reason) {
  contacts_.CloseAfterFailure();
  labels_.Close();
  PrintLines(kNotContactFile);
  errors_.Complain(contact_name_, reason);
  return kExitNotContactFile;
}

std::optional<int> PvxinRun::Import() {
  if (options_.report || options_.check) report_.emplace(label_name_, env_.errors);
  if (options_.check) {
    DiscardedRecords nowhere;
    return FailedImport(ReadLabels(0, nowhere.out(), nowhere.records(), nowhere.progress()));
  }
  ProgressRow progress(console_, kRecordNumberColumn, kRecordNumberColumn, " ", " ");
  // A label file can be read again once it is mended, so a failed run takes its records back.
  const std::optional<ImportResult> result = ImportIntoContactFile(
      contacts_, !labels_.is_stream(),
      [&](OutputFile& out, BufferedWriter& records) {
        return ReadLabels(contacts_.whole_records(), out, records, progress);
      },
      progress, {console_, env_.console_fd, env_.error_fd, contact_name_}, undone_);
  // The records appended before memory ran out are dealt with as after any failure.
  if (!result) return Fail(Operation::kOutOfMemory, ENOMEM);
  marked_ = result->marked;
  return FailedImport(*result);
}

ImportResult PvxinRun::ReadLabels(std::int64_t whole_records, OutputFile& out,
                                  BufferedWriter& records, ProgressRow& progress) {
  InputFile* labels = &labels_.input();
  if (labels_.is_stream()) {
    stoppable_.emplace(*labels, labels_.fd(), [this] { return !labels_.first_bytes().empty(); });
    labels = &*stoppable_;
  }
  return ImportLabelsInPieces(reading_.InCodePage437(*labels), states_, whole_records, out, records,
                              progress, PiecesFor(env_.cpus, labels_.is_stream(), labels_.size()),
                              report_ ? &*report_ : nullptr);
}

std::optional<int> PvxinRun::FailedImport(const ImportResult& result) {
  switch (result.status) {
    case ImportStatus::kDone:
      break;
    case ImportStatus::kReadFailed:
      if (const std::optional<std::string> from = reading_.ConvertedFrom();
          from && result.error == EILSEQ) {
        return Fail(Operation::kReadLabelFile, result.error,
                    label_name_ + ":" + std::to_string(reading_.ConvertedLine()),
                    std::string(kInvalidBytesReason) + *from);
      }
      return Fail(Operation::kReadLabelFile, result.error);
    case ImportStatus::kLineTooLong:
      return Fail(Operation::kLabelLineTooLong, 0);
    case ImportStatus::kWriteFailed:
      return Fail(Operation::kWriteContactFile, result.error);
  }
  return std::nullopt;
}

int PvxinRun::Finish() {
  if (!options_.check) {
    if (const int error = contacts_.Finish(); error != 0) {
      return Fail(Operation::kCloseContactFile, error);
    }
  }
  if (const int error = labels_.Close(); error != 0) {
    return Fail(Operation::kCloseLabelFile, error);
  }
  if (!options_.check) console_.Line();
  // The summary follows the console's last line, on a terminal too.
  if (report_) {
    console_.Flush();
    if (const std::string note = reading_.Note(); !note.empty()) report_->NoteFile(note);
    report_->Finish();
  } else if (marked_.marked() > 0) {
    errors_.Complain(label_name_, MarkedLabelsInWords(marked_));
  }
  return options_.check && report_->any_marked() ? kExitLabelsMarked : kExitConverted;
}

const std::string& PvxinRun::NameOf(Operation operation) const {
  const std::string* const names[] = {&state_table_name_, &label_name_, &contact_name_, &no_name_};
  return *names[static_cast<int>(FileOf(operation))];
}

int PvxinRun::Fail(Operation operation, int error, const std::string& where, std::string_view why) {
  PrintFatalReport(console_, operation, error);
  // The labels told of so far come before the failure's own line.
  if (report_) {
    console_.Flush();
    report_->Flush();
  }
  if (!why.empty()) {
    console_.Line(where + ": " + std::string(why));
    errors_.Complain(where, why);
  } else {
    errors_.Complain(NameOf(operation), operation == Operation::kLabelLineTooLong
                                            ? kLineTooLongReason
                                            : std::string_view(std::strerror(error)));
  }
  if (!undone_.empty()) errors_.Complain(contact_name_, undone_);
  contacts_.CloseAfterFailure();
  labels_.Close();
  if (env_.keyboard && console_.is_terminal()) WaitForKey(console_, STDIN_FILENO);
  return kExitFatal;
}

}  // namespace

int RunPvxin(const PvxinOptions& options, Console& console, const PvxinEnvironment& env) {
  PvxinRun run(console, env, options);
  const int status = run.Run(options.names);
  console.Flush();
  if (const int signal_number = ReleaseStopSignals(); signal_number != 0) {
    EndAsSignalWould(signal_number);
  }
  return status;
}

}  // namespace pvx
