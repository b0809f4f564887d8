#include "importer/run/pvxin.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/command_line.h"
#include "common/error_output.h"
#include "common/file_system.h"
#include "common/posix_file.h"
#include "common/terminal.h"
#include "importer/pieces/piece_import.h"
#include "importer/rules/label_importer.h"
#include "importer/rules/label_report.h"
#include "importer/rules/line_reader.h"
#include "importer/rules/state_table.h"
#include "importer/run/byte_order_mark.h"
#include "importer/run/contact_file.h"
#include "importer/run/converted_input.h"
#include "importer/run/label_source.h"
#include "importer/run/stop_signals.h"
#include "importer/run/utf8_labels.h"

namespace pvx {
namespace {

struct ErrnoMessage {
  int error;
  std::string_view message;
};

constexpr ErrnoMessage kErrnoMessages[] = {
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
    {EFBIG, "Disk full"},  // a file size limit (ulimit -f)
    {ENAMETOOLONG, "Bad file name"},
    {EINVAL, "Bad file name"},
    {EILSEQ, "Bad file name"},
    {ENXIO, "Device unavailable"},
    {ENODEV, "Device unavailable"},
    {ENOMEDIUM, "Disk not ready"},
    {EMEDIUMTYPE, "Disk-media error"},
    {ENOMEM, "Out of memory"},
};
constexpr std::string_view kOtherFailure = "Device I/O error";
constexpr std::string_view kOutOfStringSpace = "Out of string space";
constexpr std::string_view kOutOfMemory = "Out of memory";
constexpr std::string_view kLineTooLongReason = "holds a line longer than 32767 bytes";
static_assert(kMaxLineLength == 32767);

constexpr auto kPauseBeforeKey = std::chrono::milliseconds(500);

// Where a check's records go: nowhere.
class NoOutput : public OutputFile {
 public:
  int Write(std::span<const std::uint8_t>) override { return 0; }
};

class PvxinRun {
 public:
  PvxinRun(Console& console, const PvxinEnvironment& env, const PvxinOptions& options)
      : console_(console),
        env_(env),
        options_(options),
        errors_("pvxin", console, env.errors),
        labels_(env.files),
        contacts_(env.files) {}
  // Runs the steps; memory that runs out on the way is the fatal report.
  int Run(const std::vector<std::string>& args);

 private:
  int RunSteps(const std::vector<std::string>& args);
  // The steps of the run, in order. Each that may end the run returns the
  // exit status when it does.
  void PrintBanner();
  // Loads STATEDAT.AAA.
  std::optional<int> LoadStates();
  // Reads the table's entries from the open `file` and closes it.
  std::optional<int> ReadStates(PosixFile& file);
  // Three names or more are refused before anything is opened: a shell's
  // glob may have made them, and the second would be written to.
  std::optional<int> RefuseExtraNames(const std::vector<std::string>& args);
  std::optional<int> CheckCommandLine(const std::vector<std::string>& args);
  // The usage text, for too few names and too many.
  void PrintUsage();
  // The row on which the number of each new record is shown.
  void PrintRecordNumberRow();
  std::optional<int> OpenLabels(const std::string& name);
  // Passes over the byte-order mark the labels start with, and notes the
  // character set it names; a character set to convert from reads a mark of
  // its own.
  void ReadByteOrderMark();
  std::optional<int> RefuseSameFile(const std::string& contact_name);
  std::optional<int> OpenContactFile(const std::string& name);
  // Refuses a contact file that is no regular file, or neither empty nor a
  // contact record file (file_kind.h), before a byte is written to it; then
  // cuts the incomplete tail behind its last whole record.
  std::optional<int> CheckContactFile();
  std::optional<int> RefuseContactFile(std::string_view reason);
  std::optional<int> Import();
  // Imports the labels into the contact file, with the stop signals caught
  // meanwhile, and passes on the last records; after a failed write keeps
  // only whole records. Nothing when memory ran out.
  std::optional<ImportResult> WriteRecords(ProgressRow& progress);
  int Finish();
  // --check, after the command line: the labels read and reported, their
  // records written nowhere.
  int CheckLabels();

  // The labels as code page 437: converted from --from-code or the
  // character set of their mark, or else read in UTF-8 where they are UTF-8.
  InputFile& LabelsInCodePage437();
  // Reads the labels into `out` and `records` as ImportLabelsInPieces() does.
  ImportResult ReadLabels(std::int64_t whole_records, OutputFile& out, BufferedWriter& records,
                          ProgressRow& progress);
  // The fatal report for an import that did not get through; nothing for one that did.
  std::optional<int> FailedImport(const ImportResult& result);

  // The pieces the labels are converted in, and on how many threads.
  PieceOptions Pieces() const;
  // The fatal error report: prints it, closes the files (passing on the
  // records still buffered) and waits for a key when someone is at the terminal.
  // `where` and `why`, when given, say more than the report: they follow it
  // on the console and stand on standard error instead of the system's words.
  int Fail(Operation operation, int error, const std::string& where = {},
           std::string_view why = {});
  // The file that `operation` works on, as the user named it.
  const std::string& NameOf(Operation operation) const;
  // Why no state-name table was found: every place that was looked in.
  std::string NotFoundReason() const;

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
  std::string mark_encoding_;                // the character set the labels' mark names
  std::optional<ConvertedInput> converted_;  // the labels converted by iconv
  std::string converted_from_;               // the character set they are converted from
  std::optional<Utf8LabelInput> utf8_;       // the labels read in UTF-8 or code page 437
  ContactFile contacts_;
  std::optional<LabelReport> report_;  // with --report and --check
};

int PvxinRun::Run(const std::vector<std::string>& args) {
  try {
    return RunSteps(args);
  } catch (const std::bad_alloc&) {
    return Fail(Operation::kOutOfMemory, ENOMEM);
  }
}

int PvxinRun::RunSteps(const std::vector<std::string>& args) {
  PrintBanner();
  if (const std::optional<int> status = RefuseExtraNames(args)) return *status;
  // The table is loaded before the command line is looked at.
  if (const std::optional<int> status = LoadStates()) return *status;
  if (const std::optional<int> status = CheckCommandLine(args)) return *status;
  label_name_ = args[0];
  if (options_.check) return CheckLabels();
  contact_name_ = args[1];
  PrintRecordNumberRow();
  if (const std::optional<int> status = OpenLabels(label_name_)) return *status;
  ReadByteOrderMark();
  if (const std::optional<int> status = RefuseSameFile(contact_name_)) return *status;
  if (const std::optional<int> status = OpenContactFile(contact_name_)) return *status;
  if (const std::optional<int> status = CheckContactFile()) return *status;
  if (const std::optional<int> status = Import()) return *status;
  return Finish();
}

void PvxinRun::PrintBanner() {
  console_.Line();
  console_.Line("Parvenox File Conversion Utility");
  console_.Line("For use with PVX version 1.4");
  console_.Line("Converts ASCII label files to .PVX files");
  console_.Line();
}

std::optional<int> PvxinRun::LoadStates() {
  // The table in the current folder comes first; the installed one serves
  // only when there is none here.
  int error = 0;
  state_table_name_ = kStateTableFileName;
  PosixFile file = env_.files.Open(state_table_name_, O_RDONLY, 0, error);
  if (!file.is_open() && error == ENOENT && !env_.installed_state_table.empty()) {
    state_table_name_ = env_.installed_state_table;
    file = env_.files.Open(state_table_name_, O_RDONLY, 0, error);
  }
  if (!file.is_open() && error != ENOENT) return Fail(Operation::kOpenStateTable, error);
  const bool found = file.is_open();
  if (found) {
    if (const std::optional<int> status = ReadStates(file)) return *status;
    if (states_.StateCount() > 0) return std::nullopt;
  }
  console_.Line();
  console_.Line("Unable to open STATEDAT.AAA");
  console_.Line();
  if (found) {
    errors_.Complain(state_table_name_, "holds no entry of 32 bytes");
  } else {
    errors_.Complain(kStateTableFileName, NotFoundReason());
  }
  return kExitNoStateTable;
}

std::optional<int> PvxinRun::ReadStates(PosixFile& file) {
  // Entries past the table's last slot are not read.
  std::array<std::uint8_t, kStateSlots * kStateEntrySize> bytes;
  RoutedFile states_file(env_.files, file);
  const ReadResult read = ReadFull(states_file, bytes);
  if (read.error != 0) return Fail(Operation::kReadStateTable, read.error);
  if (const int error = env_.files.Close(file); error != 0) {
    return Fail(Operation::kCloseStateTable, error);
  }
  states_.Load(std::span(bytes).first(read.count));
  return std::nullopt;
}

std::optional<int> PvxinRun::RefuseExtraNames(const std::vector<std::string>& args) {
  if (args.size() <= 2) return std::nullopt;
  PrintUsage();
  errors_.ComplainOfExtraNames(args);
  return kExitUsage;
}

std::optional<int> PvxinRun::CheckCommandLine(const std::vector<std::string>& args) {
  if (args.size() >= (options_.check ? 1u : 2u)) return std::nullopt;
  PrintUsage();
  errors_.ComplainOfMissingNames(args);
  return kExitUsage;
}

void PvxinRun::PrintUsage() {
  console_.Line();
  console_.Line("Input file and Output file names Required.");
  console_.Line("PVXIN [ASCII file name] [PVX file name]");
  console_.Line("See MANUAL.DOC for more Information.");
  console_.Line();
}

void PvxinRun::PrintRecordNumberRow() {
  console_.Line("Formating New Records");
  console_.Write("Record Number");
  console_.Flush();
}

std::optional<int> PvxinRun::OpenLabels(const std::string& name) {
  if (const int error = labels_.Open(name); error != 0) {
    return Fail(Operation::kOpenLabelFile, error);
  }
  if (const int error = labels_.Measure(); error != 0) {
    return Fail(Operation::kMeasureLabelFile, error);
  }
  // An empty stream is told before the contact file is touched.
  if (const int error = labels_.ReadAhead(kLongestByteOrderMark); error != 0) {
    return Fail(Operation::kReadLabelFile, error);
  }
  if (!labels_.empty()) return std::nullopt;
  const bool missing = labels_.missing();
  labels_.Close();
  console_.Line();
  console_.Line("Unable to Open InFile$,");
  console_.Line();
  errors_.Complain(label_name_, missing ? std::strerror(ENOENT) : "is empty");
  return kExitNoLabelFile;
}

void PvxinRun::ReadByteOrderMark() {
  if (options_.from_code) return;
  const ByteOrderMark mark = FindByteOrderMark(labels_.first_bytes());
  labels_.SkipFirst(mark.bytes.size());
  mark_encoding_ = mark.encoding;
}

std::optional<int> PvxinRun::RefuseSameFile(const std::string& contact_name) {
  // However the two names are spelled, the records must not be written over the labels.
  if (!labels_.IsAt(contact_name)) return std::nullopt;
  labels_.Close();
  console_.Line();
  console_.Line();
  console_.Line("Input file and Output file must be different.");
  console_.Line();
  errors_.Complain(contact_name, "is the same file as the label file");
  return kExitSameFile;
}

std::optional<int> PvxinRun::OpenContactFile(const std::string& name) {
  if (const int error = contacts_.Open(name); error != 0) {
    return Fail(Operation::kOpenContactFile, error);
  }
  // Another run appending to the file is waited for; the file is measured
  // only once this run has it to itself.
  if (const int error = contacts_.Lock(); error != 0) {
    return Fail(Operation::kOpenContactFile, error);
  }
  if (const int error = contacts_.Measure(); error != 0) {
    return Fail(Operation::kMeasureContactFile, error);
  }
  return std::nullopt;
}

std::optional<int> PvxinRun::CheckContactFile() {
  if (!contacts_.is_regular()) return RefuseContactFile("is no regular file");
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
  console_.Line();
  console_.Line();
  console_.Line("Output file is not a PVX file.");
  console_.Line();
  errors_.Complain(contact_name_, reason);
  return kExitNotContactFile;
}

std::optional<int> PvxinRun::Import() {
  ProgressRow progress(console_, 14, 14, " ", " ");
  const std::optional<ImportResult> result = WriteRecords(progress);
  progress.Finish();
  // The records appended before memory ran out are whole; Fail() passes them on.
  if (!result) return Fail(Operation::kOutOfMemory, ENOMEM);
  return FailedImport(*result);
}

std::optional<ImportResult> PvxinRun::WriteRecords(ProgressRow& progress) {
  const std::int64_t whole_records = contacts_.whole_records();
  contacts_.StartWriting();
  CatchStopSignals({contacts_.fd(), contacts_.folder_fd(), env_.console_fd, whole_records,
                    progress.TextBeforeNumber(), progress.TextAfterNumber(),
                    progress.TextToClearNumber()});
  ImportResult result;
  try {
    result = ReadLabels(whole_records, contacts_.file(), contacts_.records(), progress);
  } catch (const std::bad_alloc&) {
    StopSignalsImportDone();
    return std::nullopt;
  }
  StopSignalsImportDone();
  if (result.status == ImportStatus::kDone) {
    if (const int error = contacts_.records().Flush(); error != 0) {
      result = {ImportStatus::kWriteFailed, error, result.record_number};
    }
  }
  if (result.status == ImportStatus::kWriteFailed) {
    const std::int64_t on_file = contacts_.KeepWholeRecords();
    if (on_file > whole_records) progress.Show(static_cast<std::uint64_t>(on_file));
  }
  return result;
}

ImportResult PvxinRun::ReadLabels(std::int64_t whole_records, OutputFile& out,
                                  BufferedWriter& records, ProgressRow& progress) {
  InputFile& labels = LabelsInCodePage437();
  if (options_.report || options_.check) report_.emplace(label_name_, env_.errors);
  return ImportLabelsInPieces(labels, states_, whole_records, out, records, progress, Pieces(),
                              report_ ? &*report_ : nullptr);
}

InputFile& PvxinRun::LabelsInCodePage437() {
  if (options_.from_code && IsCodePage437(*options_.from_code)) return labels_.input();
  // A UTF-8 mark says no more than the bytes do.
  if (!options_.from_code && (mark_encoding_.empty() || mark_encoding_ == kUtf8MarkEncoding)) {
    return utf8_.emplace(labels_.input());
  }
  converted_from_ = options_.from_code.value_or(mark_encoding_);
  return converted_.emplace(labels_.input(), converted_from_);
}

std::optional<int> PvxinRun::FailedImport(const ImportResult& result) {
  switch (result.status) {
    case ImportStatus::kDone:
      break;
    case ImportStatus::kReadFailed:
      if (converted_ && result.error == EILSEQ) {
        return Fail(Operation::kReadLabelFile, result.error,
                    label_name_ + ":" + std::to_string(converted_->line()),
                    "bytes that are no valid " + converted_from_);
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
  if (const int error = contacts_.Finish(); error != 0) {
    return Fail(Operation::kCloseContactFile, error);
  }
  if (const int error = labels_.Close(); error != 0) {
    return Fail(Operation::kCloseLabelFile, error);
  }
  console_.Line();
  // The summary follows the console's last line, on a terminal too.
  if (report_) {
    console_.Flush();
    report_->Finish();
  }
  return kExitConverted;
}

int PvxinRun::CheckLabels() {
  if (const std::optional<int> status = OpenLabels(label_name_)) return *status;
  ReadByteOrderMark();
  NoOutput nowhere;
  BufferedWriter records(nowhere, kRecordSize);
  Console no_console(nowhere, /*is_terminal=*/false);
  ProgressRow no_progress(no_console, 14, 14, " ", " ");
  if (const std::optional<int> status =
          FailedImport(ReadLabels(0, nowhere, records, no_progress))) {
    return *status;
  }
  if (const int error = labels_.Close(); error != 0) {
    return Fail(Operation::kCloseLabelFile, error);
  }
  console_.Flush();
  report_->Finish();
  return report_->any_marked() ? kExitLabelsMarked : kExitConverted;
}

PieceOptions PvxinRun::Pieces() const {
  PieceOptions pieces;
  // A small file is done before threads would have started.
  const bool worth_threads = labels_.is_stream() || static_cast<std::size_t>(labels_.size()) >=
                                                        kPiecesForThreads * pieces.piece_size;
  pieces.workers = worth_threads ? WorkersFor(env_.cpus) : 0;
  return pieces;
}

const std::string& PvxinRun::NameOf(Operation operation) const {
  switch (operation) {
    case Operation::kOpenStateTable:
    case Operation::kReadStateTable:
    case Operation::kCloseStateTable:
      return state_table_name_;
    case Operation::kOpenLabelFile:
    case Operation::kMeasureLabelFile:
    case Operation::kReadLabelFile:
    case Operation::kLabelLineTooLong:
    case Operation::kCloseLabelFile:
      return label_name_;
    case Operation::kOutOfMemory:
      return no_name_;
    default:
      return contact_name_;
  }
}

std::string PvxinRun::NotFoundReason() const {
  std::string reason =
      std::string(std::strerror(ENOENT)) + "; looked for ./" + std::string(kStateTableFileName);
  if (!env_.installed_state_table.empty()) reason += " and " + env_.installed_state_table;
  return reason;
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
  contacts_.CloseAfterFailure();
  labels_.Close();
  if (env_.keyboard && console_.is_terminal()) {
    console_.Line();
    console_.Write("Hit any key to return to system");
    console_.Flush();
    std::this_thread::sleep_for(kPauseBeforeKey);
    ReadFreshKey(STDIN_FILENO);
    console_.Line();
  }
  return kExitFatal;
}

}  // namespace

std::string_view FatalMessage(Operation operation, int error) {
  if (operation == Operation::kLabelLineTooLong) return kOutOfStringSpace;
  if (operation == Operation::kOutOfMemory) return kOutOfMemory;
  for (const ErrnoMessage& entry : kErrnoMessages) {
    if (entry.error == error) return entry.message;
  }
  return kOtherFailure;
}

void PrintFatalReport(Console& console, Operation operation, int error) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(operation) & 0xFFFFu,
                static_cast<unsigned>(error) & 0xFFFFu);
  console.Line();
  console.Write(FatalMessage(operation, error));
  console.Write(" in module PVXIN at address ");
  console.Line(address);
}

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
