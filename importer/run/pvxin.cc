#include "importer/run/pvxin.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/counted_input.h"
#include "common/stop_handlers.h"
#include "importer/lists/list_import.h"
#include "importer/pieces/piece_import.h"
#include "importer/rules/label_report.h"
#include "importer/rules/label_text.h"
#include "importer/rules/state_table.h"
#include "importer/run/byte_order_mark.h"
#include "importer/run/contact_file.h"
#include "importer/run/contact_file_opening.h"
#include "importer/run/contact_import.h"
#include "importer/run/fatal_end.h"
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
constexpr std::string_view kFormatting = "Formating New Records";
constexpr std::string_view kRecordNumber = "Record Number";
// The progress row: "Record Number" ends in column 13, and each number follows a blank.
constexpr int kRecordNumberColumn = 14;
static_assert(kRecordNumber.size() + 1 == kRecordNumberColumn);

// The reasons on standard error that are no errno's.
constexpr std::string_view kNoStateEntryReason = "holds no entry of 32 bytes";
static_assert(kStateEntrySize == 32);
constexpr std::string_view kInvalidBytesReason = "bytes that are no valid ";

class PvxinRun {
 public:
  PvxinRun(Console& console, const PvxinEnvironment& env, const PvxinOptions& options)
      : console_(console),
        env_(env),
        options_(options),
        errors_(kPvxinName, console, env.errors),
        labels_(env.files),
        reading_(options.from_code),
        contacts_(env.files),
        fatal_(console, errors_, env.keyboard, names_, labels_, contacts_, report_, undone_),
        contact_opening_(console, errors_, names_.contacts, labels_, contacts_, fatal_) {}
  // Runs the steps; memory that runs out on the way is the fatal report.
  int Run(const std::vector<std::string>& args);

 private:
  // A step that may end the run returns the exit status when it does.
  using Step = std::optional<int> (PvxinRun::*)();

  int RunSteps(const std::vector<std::string>& args);
  // Runs `steps` in order until one ends the run.
  std::optional<int> RunSteps(std::initializer_list<Step> steps);
  // The table is loaded before the command line is looked at.
  std::optional<int> LoadStates();
  // Three names or more are refused before anything is opened: a shell's
  // glob may have made them, and the second would be written to.
  std::optional<int> RefuseExtraNames(const std::vector<std::string>& args);
  std::optional<int> CheckCommandLine(const std::vector<std::string>& args);
  // An empty stream is told before the contact file is touched.
  std::optional<int> OpenLabels();
  // Passes over the byte-order mark the labels start with, and notes the
  // character set it names, or weighs a sample of labels without one; a
  // character set to convert from reads a mark of its own.
  std::optional<int> ReadByteOrderMark();
  // The labels cannot be the contact file, whatever else they are.
  std::optional<int> RefuseSameFile();
  // What the input is read as (--from, or what the recogniser tells of its
  // first bytes), and a contact list's reader, opened on its first bytes: an
  // input of another kind, and a list that cannot be read, are refused
  // before the contact file is touched.
  std::optional<int> ChooseInput();
  // The kind of input that the labels' first bytes (and a file's end) tell,
  // or the refusal.
  std::optional<int> RecogniseInput(InputKind& kind);
  std::optional<int> OpenList(InputKind kind);
  std::optional<int> RefuseInput(std::string_view reason);
  // Where the records go: the contact file, or for a check nowhere, and no
  // contact file is opened then.
  std::optional<int> OpenDestination();
  // Converts the labels: into the contact file, or for a check nowhere.
  std::optional<int> Import();
  int Finish();

  // The input's bytes from the first not passed over, a stream's read
  // through StoppableReads.
  InputFile& Input();
  // Reads the labels as ImportLabelsInPieces() does, or the contact list as
  // ImportList() does.
  ImportResult ReadLabels(std::int64_t whole_records, OutputFile& out, BufferedWriter& records,
                          ProgressRow& progress);
  // The fatal report for an import that did not get through; nothing for one that did.
  std::optional<int> FailedImport(const ImportResult& result);

  Console& console_;
  const PvxinEnvironment& env_;
  const PvxinOptions& options_;
  ErrorOutput errors_;
  RunFileNames names_;
  StateTable states_;
  LabelSource labels_;
  std::optional<StoppableReads> stoppable_;  // a stream's labels while the signals are caught
  std::optional<CountedInput> counted_;      // a label file's bytes, counted as they are read
  bool share_known_ = false;                 // whether counted_ tells the share of the input read
  LabelReading reading_;                     // the labels' bytes as code page 437
  std::unique_ptr<ContactListReader> list_;  // when the input is a contact list
  ContactFile contacts_;
  std::optional<LabelReport> report_;  // with --report and --check
  MarkerTally marked_;                 // the records written, by their markers
  std::uint64_t noted_ = 0;            // the contacts of a list of which something was noted
  ByteOrderMark mark_;                 // the one the labels begin with
  // What a failed run's end says of its records on standard error.
  std::string undone_;
  FatalEnd fatal_;
  ContactFileOpening contact_opening_;
};

int PvxinRun::Run(const std::vector<std::string>& args) {
  try {
    return RunSteps(args);
  } catch (const std::bad_alloc&) {
    return fatal_.Fail(Operation::kOutOfMemory, ENOMEM);
  }
}

int PvxinRun::RunSteps(const std::vector<std::string>& args) {
  if (!options_.quiet) console_.Lines(kBanner);
  if (const std::optional<int> status = RefuseExtraNames(args)) return *status;
  if (const std::optional<int> status = LoadStates()) return *status;
  if (const std::optional<int> status = CheckCommandLine(args)) return *status;
  names_.labels = args[0];
  if (!options_.check) names_.contacts = args[1];
  if (!options_.check && !options_.quiet) {
    console_.Line(kFormatting);
    console_.Write(kRecordNumber);
    console_.Flush();
  }
  if (const std::optional<int> status =
          RunSteps({&PvxinRun::OpenLabels, &PvxinRun::ReadByteOrderMark, &PvxinRun::RefuseSameFile,
                    &PvxinRun::ChooseInput, &PvxinRun::OpenDestination, &PvxinRun::Import})) {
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

std::optional<int> PvxinRun::RefuseSameFile() {
  if (options_.check) return std::nullopt;
  return contact_opening_.RefuseSameFile();
}

std::optional<int> PvxinRun::OpenDestination() {
  if (options_.check) return std::nullopt;
  return contact_opening_.Open();
}

std::optional<int> PvxinRun::LoadStates() {
  const StateTableFile table = LoadStateTable(env_.files, env_.installed_state_table, states_);
  names_.state_table = table.name;
  if (table.failed) return fatal_.Fail(*table.failed, table.error);
  if (table.found && states_.StateCount() > 0) return std::nullopt;
  console_.Lines(kNoStateTable);
  if (table.found) {
    errors_.Complain(table.name, kNoStateEntryReason);
  } else {
    errors_.Complain(kStateTableFileName, StateTableNotFound(env_.installed_state_table));
  }
  return kExitNoStateTable;
}

std::optional<int> PvxinRun::RefuseExtraNames(const std::vector<std::string>& args) {
  if (args.size() <= 2) return std::nullopt;
  console_.Lines(kUsage);
  errors_.ComplainOfExtraNames(args);
  return kExitUsage;
}

std::optional<int> PvxinRun::CheckCommandLine(const std::vector<std::string>& args) {
  if (args.size() >= (options_.check ? 1u : 2u)) return std::nullopt;
  console_.Lines(kUsage);
  errors_.ComplainOfMissingNames(args);
  return kExitUsage;
}

std::optional<int> PvxinRun::OpenLabels() {
  if (const int error = labels_.Open(names_.labels); error != 0) {
    return fatal_.Fail(Operation::kOpenLabelFile, error);
  }
  if (const int error = labels_.Measure(); error != 0) {
    return fatal_.Fail(Operation::kMeasureLabelFile, error);
  }
  if (const int error = labels_.ReadAhead(kLongestByteOrderMark); error != 0) {
    return fatal_.Fail(Operation::kReadLabelFile, error);
  }
  if (!labels_.empty()) return std::nullopt;
  const bool missing = labels_.missing();
  labels_.Close();
  console_.Lines(kNoLabels);
  errors_.Complain(names_.labels, missing ? std::strerror(ENOENT) : labels_.EmptyReason());
  return kExitNoLabelFile;
}

std::optional<int> PvxinRun::ReadByteOrderMark() {
  if (options_.from_code) return std::nullopt;
  mark_ = FindByteOrderMark(labels_.first_bytes());
  labels_.SkipFirst(mark_.bytes.size());
  reading_.SetMarkEncoding(std::string(mark_.encoding));
  if (const int error = reading_.WeighSample(labels_, env_.files); error != 0) {
    return fatal_.Fail(Operation::kReadLabelFile, error);
  }
  return std::nullopt;
}

std::optional<int> PvxinRun::ChooseInput() {
  InputKind kind = options_.from.value_or(InputKind::kLabels);
  // The recogniser reads bytes: labels of UTF-16 or UTF-32 are text to it, a
  // CSV table of a code page of one byte a letter is a CSV table.
  if (!options_.from) {
    if (const std::optional<int> status = RecogniseInput(kind)) return status;
  }
  // A workbook is read at its parts' places, not from its start on.
  share_known_ = !labels_.is_stream() && kind != InputKind::kXlsx;
  return kind == InputKind::kLabels ? std::nullopt : OpenList(kind);
}

std::optional<int> PvxinRun::RecogniseInput(InputKind& kind) {
  const InputRecognition recognition = RecogniseLabels(labels_, env_.files, mark_.bytes.size());
  if (recognition.error != 0) return fatal_.Fail(Operation::kReadLabelFile, recognition.error);
  if (!recognition.kind) return RefuseInput(recognition.refusal);
  kind = *recognition.kind;
  return std::nullopt;
}

std::optional<int> PvxinRun::OpenList(InputKind kind) {
  InputFile& text = kind == InputKind::kCsv || kind == InputKind::kVcards
                        ? reading_.InCodePage437(Input())
                        : Input();
  ContactListOpening opening = OpenContactList(
      kind,
      {text, Input(), env_.files, labels_.is_stream() ? nullptr : &labels_.file(), options_.sheet});
  if (opening.error != 0) return fatal_.Fail(Operation::kReadLabelFile, opening.error);
  if (!opening.reader) return RefuseInput(opening.refusal);
  list_ = std::move(opening.reader);
  return std::nullopt;
}

std::optional<int> PvxinRun::RefuseInput(std::string_view reason) {
  labels_.Close();
  // The line end ends the progress row, which a quiet run did not write.
  if (!options_.quiet || options_.check) console_.Line();
  errors_.Complain(names_.labels, reason);
  return kExitNotContactFile;
}

InputFile& PvxinRun::Input() {
  if (!labels_.is_stream()) {
    if (!counted_) counted_.emplace(labels_.input());
    return *counted_;
  }
  if (!stoppable_) {
    stoppable_.emplace(labels_.input(), labels_.fd(),
                       [this] { return !labels_.first_bytes().empty(); });
  }
  return *stoppable_;
}

std::optional<int> PvxinRun::Import() {
  if (options_.report || options_.check) {
    report_.emplace(names_.labels, env_.errors, list_ ? "contact" : "label", options_.report_form);
  }
  if (options_.check) {
    DiscardedRecords nowhere;
    const ImportResult result = ReadLabels(0, nowhere.out(), nowhere.records(), nowhere.progress());
    noted_ = result.noted;
    return FailedImport(result);
  }
  DiscardedRecords nowhere;  // where a quiet run's numbers go
  ProgressRow row(console_, kRecordNumberColumn, kRecordNumberColumn, " ", " ");
  ProgressRow& progress = options_.quiet ? nowhere.progress() : row;
  if (share_known_) {
    const auto size = static_cast<std::uint64_t>(labels_.size());
    progress.ShowShare(
        [this, size](std::uint64_t) { return PercentOf(counted_ ? counted_->count() : 0, size); });
  }
  // A label file can be read again once it is mended, so a failed run takes its records back.
  const std::optional<ImportResult> result = ImportIntoContactFile(
      contacts_, !labels_.is_stream(),
      [&](OutputFile& out, BufferedWriter& records) {
        return ReadLabels(contacts_.whole_records(), out, records, progress);
      },
      progress, {console_, options_.quiet ? -1 : env_.console_fd, env_.error_fd, names_.contacts},
      undone_);
  // The records appended before memory ran out are dealt with as after any failure.
  if (!result) return fatal_.Fail(Operation::kOutOfMemory, ENOMEM);
  marked_ = result->marked;
  noted_ = result->noted;
  return FailedImport(*result);
}

ImportResult PvxinRun::ReadLabels(std::int64_t whole_records, OutputFile& out,
                                  BufferedWriter& records, ProgressRow& progress) {
  if (list_) {
    // A stream's contacts are written as they come, one by one; a file large
    // enough may be read in chunks made into records on several threads.
    const bool threads =
        !labels_.is_stream() && PiecesFor(env_.cpus, false, labels_.size()).workers > 0;
    return ImportList(*list_, states_, whole_records, records, progress,
                      report_ ? &*report_ : nullptr, threads ? env_.cpus : 1);
  }
  return ImportLabelsInPieces(reading_.InCodePage437(Input()), states_, whole_records, out, records,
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
        return fatal_.Fail(Operation::kReadLabelFile, result.error,
                           names_.labels + ":" + std::to_string(reading_.ConvertedLine()),
                           std::string(kInvalidBytesReason) + *from);
      }
      return fatal_.Fail(Operation::kReadLabelFile, result.error);
    case ImportStatus::kLineTooLong:
      return fatal_.Fail(Operation::kLabelLineTooLong, 0);
    case ImportStatus::kWriteFailed:
      return fatal_.Fail(Operation::kWriteContactFile, result.error);
    case ImportStatus::kListMalformed:
      return fatal_.Fail(Operation::kReadLabelFile, EILSEQ, names_.labels, list_->malformed());
  }
  return std::nullopt;
}

int PvxinRun::Finish() {
  if (!options_.check) {
    if (const int error = contacts_.Finish(); error != 0) {
      return fatal_.Fail(Operation::kCloseContactFile, error);
    }
  }
  if (const int error = labels_.Close(); error != 0) {
    return fatal_.Fail(Operation::kCloseLabelFile, error);
  }
  if (!options_.check && !options_.quiet) console_.Line();
  // The summary follows the console's last line, on a terminal too.
  if (report_) {
    console_.Flush();
    if (const std::string note = reading_.Note(); !note.empty()) report_->NoteFile(note, "charset");
    if (list_) TellOfList(*list_, *report_);
    report_->Finish();
  } else if (list_ && noted_ > 0) {
    errors_.Complain(names_.labels, NotedContactsInWords(noted_, marked_.labels()));
  } else if (!list_ && marked_.marked() > 0) {
    errors_.Complain(names_.labels, MarkedLabelsInWords(marked_));
  }
  const bool doubtful = list_ ? noted_ > 0 : report_ && report_->any_marked();
  return options_.check && doubtful ? kExitLabelsMarked : kExitConverted;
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
