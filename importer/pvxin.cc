#include "importer/pvxin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/background_writeback.h"
#include "common/contact_record.h"
#include "common/file.h"
#include "common/terminal.h"
#include "importer/label_importer.h"
#include "importer/piece_import.h"
#include "importer/state_table.h"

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
    {ENAMETOOLONG, "Bad file name"},
    {EINVAL, "Bad file name"},
    {EILSEQ, "Bad file name"},
    {ENXIO, "Device unavailable"},
    {ENODEV, "Device unavailable"},
    {ENOMEDIUM, "Disk not ready"},
    {EMEDIUMTYPE, "Disk-media error"},
};
constexpr std::string_view kOtherFailure = "Device I/O error";
constexpr std::string_view kOutOfStringSpace = "Out of string space";

// About 256 KiB of whole records: every write ends on a record boundary, so a
// run stopped between two writes leaves only whole records.
constexpr std::size_t kRecordBufferSize = 256 * 1024 / kRecordSize * kRecordSize;
constexpr auto kPauseBeforeKey = std::chrono::milliseconds(500);

// Whether the folder that would hold `path` exists, so that a missing file is
// the user's missing label file rather than a wrong path.
bool FolderOfPathExists(const std::string& path) {
  struct stat st;
  return ::stat(FolderOf(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class PvxinRun {
 public:
  PvxinRun(Console& console, const PvxinEnvironment& env) : console_(console), env_(env) {}
  int Run(const std::vector<std::string>& args);

 private:
  // The fatal error report: prints it, closes the files (passing on the
  // records still buffered) and waits for a key when someone is at the terminal.
  int Fail(Operation operation, int error);
  // After a failed write (a full disk, say) the file may end in part of a
  // record: cuts it back to its last whole record, never below the length it
  // had before the run, and returns the number of whole records it holds.
  std::int64_t KeepWholeRecords();
  // Loads STATEDAT.AAA; returns an exit status when the run must end.
  std::optional<int> LoadStates();
  // Opens the contact record file for writing, creating it when it is
  // missing; a created file's folder is kept open in `created_in_`, for the
  // sync of the new name. Returns the errno of the failure, or 0.
  int OpenContactFile(const std::string& name);

  Console& console_;
  const PvxinEnvironment& env_;
  StateTable states_;
  PosixFile label_file_;
  PosixFile contact_file_;
  PosixFile created_in_;
  std::optional<BackgroundWriteback> writeback_;
  std::optional<BufferedWriter> records_;
  off_t contact_length_before_ = 0;
};

int PvxinRun::Fail(Operation operation, int error) {
  PrintFatalReport(console_, operation, error);
  if (records_ && records_->Flush() != 0) KeepWholeRecords();
  records_.reset();
  writeback_.reset();  // its thread is done with the file before the file is closed
  contact_file_.Close();
  label_file_.Close();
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

std::int64_t PvxinRun::KeepWholeRecords() {
  records_.reset();  // what it still holds can no longer be written
  struct stat now;
  if (::fstat(contact_file_.fd(), &now) != 0) return 0;
  const off_t whole_end = static_cast<off_t>(WholeRecords(now.st_size) * kRecordSize);
  const off_t keep = std::max(whole_end, contact_length_before_);
  // Shrinking needs no room on the disk; if it fails all the same, the next
  // run still writes over the incomplete tail.
  if (keep < now.st_size && ::ftruncate(contact_file_.fd(), keep) != 0) {
    return WholeRecords(now.st_size);
  }
  return WholeRecords(std::min(keep, now.st_size));
}

int PvxinRun::OpenContactFile(const std::string& name) {
  int error = 0;
  contact_file_ = PosixFile::Open(name, O_WRONLY, 0, error);
  if (contact_file_.is_open() || error != ENOENT) return error;
  created_in_ = PosixFile::Open(FolderOf(name), O_RDONLY | O_DIRECTORY, 0, error);
  if (!created_in_.is_open()) return error;
  contact_file_ = PosixFile::Open(name, O_WRONLY | O_CREAT | O_EXCL, 0666, error);
  // Another run created it meanwhile, or the name is a link to a missing file.
  if (error == EEXIST) contact_file_ = PosixFile::Open(name, O_WRONLY | O_CREAT, 0666, error);
  return error;
}

std::optional<int> PvxinRun::LoadStates() {
  // The table in the current folder comes first; the installed one serves
  // only when there is none here.
  int error = 0;
  PosixFile file = PosixFile::Open(kStateTableFileName, O_RDONLY, 0, error);
  if (!file.is_open() && error == ENOENT && !env_.installed_state_table.empty()) {
    file = PosixFile::Open(env_.installed_state_table, O_RDONLY, 0, error);
  }
  if (!file.is_open()) {
    if (error != ENOENT) return Fail(Operation::kOpenStateTable, error);
  } else {
    // Entries past the table's last slot are not read.
    std::array<std::uint8_t, kStateSlots * kStateEntrySize> bytes;
    std::size_t filled = 0;
    while (filled < bytes.size()) {
      const ReadResult read = file.Read(std::span(bytes).subspan(filled));
      if (read.error != 0) return Fail(Operation::kReadStateTable, read.error);
      if (read.count == 0) break;
      filled += read.count;
    }
    if (const int close_error = file.Close(); close_error != 0) {
      return Fail(Operation::kCloseStateTable, close_error);
    }
    if (states_.Load(std::span(bytes).first(filled)) > 0) return std::nullopt;
  }
  console_.Line();
  console_.Line("Unable to open STATEDAT.AAA");
  console_.Line();
  return kExitNoStateTable;
}

int PvxinRun::Run(const std::vector<std::string>& args) {
  console_.Line();
  console_.Line("Parvenox File Conversion Utility");
  console_.Line("For use with PVX version 1.4");
  console_.Line("Converts ASCII label files to .PVX files");
  console_.Line();

  // The table is loaded before the command line is looked at.
  if (const std::optional<int> status = LoadStates()) return *status;

  if (args.size() < 2) {
    console_.Line();
    console_.Line("Input file and Output file names Required.");
    console_.Line("PVXIN [ASCII file name] [PVX file name]");
    console_.Line("See MANUAL.DOC for more Information.");
    console_.Line();
    return kExitUsage;
  }
  const std::string& in_file = args[0];
  const std::string& out_file = args[1];

  console_.Line("Formating New Records");
  console_.Write("Record Number");
  console_.Flush();

  int error = 0;
  const bool from_standard_input = in_file == kStandardInputName;
  if (from_standard_input) {
    // A descriptor of its own, so that closing the labels leaves standard input alone.
    label_file_ = PosixFile(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!label_file_.is_open()) error = errno;
  } else {
    label_file_ = PosixFile::Open(in_file, O_RDONLY, 0, error);
  }
  struct stat label_stat;
  if (label_file_.is_open()) {
    if (::fstat(label_file_.fd(), &label_stat) != 0) {
      return Fail(Operation::kMeasureLabelFile, errno);
    }
    // A folder opens for reading but cannot be read; say so before the contact file is touched.
    if (S_ISDIR(label_stat.st_mode)) return Fail(Operation::kMeasureLabelFile, EISDIR);
  } else if (from_standard_input || error != ENOENT || !FolderOfPathExists(in_file)) {
    return Fail(Operation::kOpenLabelFile, error);
  }
  // Standard input and a label file that is no regular file (a pipe, a FIFO)
  // are read as a stream to its end. Its length cannot be measured: it is
  // empty when not even one byte can be read, which is told before the
  // contact file is opened.
  ReadAheadInput stream(label_file_);
  const bool is_stream =
      label_file_.is_open() && (from_standard_input || !S_ISREG(label_stat.st_mode));
  bool empty = !label_file_.is_open() || (!is_stream && label_stat.st_size == 0);
  if (is_stream) {
    const ReadResult first = stream.ReadAhead();
    if (first.error != 0) return Fail(Operation::kReadLabelFile, first.error);
    empty = first.count == 0;
  }
  if (empty) {
    label_file_.Close();
    console_.Line();
    console_.Line("Unable to Open InFile$,");
    console_.Line();
    return kExitNoLabelFile;
  }

  // However the two names are spelled, the records must not be written over the labels.
  struct stat out_stat;
  if (::stat(out_file.c_str(), &out_stat) == 0 && out_stat.st_dev == label_stat.st_dev &&
      out_stat.st_ino == label_stat.st_ino) {
    label_file_.Close();
    console_.Line();
    console_.Line();
    console_.Line("Input file and Output file must be different.");
    console_.Line();
    return kExitSameFile;
  }

  if (const int open_error = OpenContactFile(out_file); open_error != 0) {
    return Fail(Operation::kOpenContactFile, open_error);
  }
  // Another run appending to the file is waited for; the file is measured
  // only once this run has it to itself.
  if (const int lock_error = contact_file_.Lock(LockMode::kExclusive); lock_error != 0) {
    return Fail(Operation::kOpenContactFile, lock_error);
  }
  struct stat contact_stat;
  if (::fstat(contact_file_.fd(), &contact_stat) != 0) {
    return Fail(Operation::kMeasureContactFile, errno);
  }
  // The first new record goes right behind the last whole record, over an incomplete tail.
  const std::int64_t whole_records = WholeRecords(contact_stat.st_size);
  const off_t first_byte = static_cast<off_t>(whole_records * std::int64_t{kRecordSize});
  if (first_byte != 0 && ::lseek(contact_file_.fd(), first_byte, SEEK_SET) != first_byte) {
    return Fail(Operation::kSeekContactFile, errno);
  }

  contact_length_before_ = contact_stat.st_size;
  writeback_.emplace(contact_file_, first_byte);
  records_.emplace(*writeback_, kRecordBufferSize);
  ProgressRow progress(console_, 14, 14, " ", " ");
  InputFile& labels = is_stream ? static_cast<InputFile&>(stream) : label_file_;
  PieceOptions pieces;
  // A small file is done before threads would have started.
  const bool worth_threads = is_stream || static_cast<std::size_t>(label_stat.st_size) >=
                                              kPiecesForThreads * pieces.piece_size;
  pieces.workers = worth_threads ? WorkersFor(env_.cpus) : 0;
  ImportResult result = ImportLabelsInPieces(labels, states_, whole_records, *writeback_, *records_,
                                             progress, pieces);
  if (result.status == ImportStatus::kDone) {
    if (const int flush_error = records_->Flush(); flush_error != 0) {
      result = {ImportStatus::kWriteFailed, flush_error, result.record_number};
    }
  }
  if (result.status == ImportStatus::kWriteFailed) {
    const std::int64_t on_file = KeepWholeRecords();
    if (on_file > whole_records) progress.Show(static_cast<std::uint64_t>(on_file));
  }
  progress.Finish();
  switch (result.status) {
    case ImportStatus::kDone:
      break;
    case ImportStatus::kReadFailed:
      return Fail(Operation::kReadLabelFile, result.error);
    case ImportStatus::kLineTooLong:
      return Fail(Operation::kLabelLineTooLong, 0);
    case ImportStatus::kWriteFailed:
      return Fail(Operation::kWriteContactFile, result.error);
  }
  records_.reset();
  writeback_.reset();
  // The records are on the disk before the lock is released, and the name of
  // a new file before the run says it is done.
  if (const int sync_error = env_.files.SyncData(contact_file_); sync_error != 0) {
    return Fail(Operation::kCloseContactFile, sync_error);
  }
  if (const int close_error = contact_file_.Close(); close_error != 0) {
    return Fail(Operation::kCloseContactFile, close_error);
  }
  if (created_in_.is_open()) {
    if (const int sync_error = env_.files.Sync(created_in_); sync_error != 0) {
      return Fail(Operation::kCloseContactFile, sync_error);
    }
  }
  if (const int close_error = label_file_.Close(); close_error != 0) {
    return Fail(Operation::kCloseLabelFile, close_error);
  }
  console_.Line();
  return kExitConverted;
}

}  // namespace

std::string_view FatalMessage(Operation operation, int error) {
  if (operation == Operation::kLabelLineTooLong) return kOutOfStringSpace;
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

int RunPvxin(const std::vector<std::string>& args, Console& console, const PvxinEnvironment& env) {
  PvxinRun run(console, env);
  const int status = run.Run(args);
  console.Flush();
  return status;
}

}  // namespace pvx
