#include "exporter/pvxout.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "exporter/dbf_check.h"
#include "exporter/debris.h"
#include "exporter/table_converter.h"
#include "exporter/table_target.h"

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
constexpr std::string_view kYesOptions[] = {"--yes", "-y"};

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
// be as long as a name can be. The run holds it under a lock for as long as
// it exists, so that other runs tell it from debris (debris.h).
class TempTable {
 public:
  // Creates the file with `mode`; on failure is_open() is false.
  TempTable(const std::string& table_name, mode_t mode, FileSystem& files)
      : table_name_(table_name), files_(files) {
    if (std::filesystem::path(table_name).filename().empty()) return;
    const std::string folder = FolderOf(table_name);
    path_ = (std::filesystem::path(folder) / kTempTablePrefix).string() +
            std::string(kTempTableLetters, 'X');
    if (path_.size() >= sizeof pending_temp_path) return;
    // Opened first, so that a folder whose names cannot be synced is refused
    // before anything is written.
    int error = 0;
    folder_ = PosixFile::Open(folder, O_RDONLY | O_DIRECTORY, 0, error);
    if (!folder_.is_open()) return;
    RemoveDebris(folder);
    file_ = files_.OpenUnnamed(folder, error);
    if (!file_.is_open()) {
      if (error != EOPNOTSUPP && error != EISDIR) return;
      const int fd = ::mkostemp(path_.data(), O_CLOEXEC);
      if (fd < 0) return;
      file_ = PosixFile(fd);
      Named();
    }
    // Held until the file is gone or has the table's name, so that no other
    // run takes it for debris. A lock the file system refuses only leaves
    // the file to the same fate as a lock of a killed run: none.
    file_.Lock(LockMode::kExclusive);
    held_ = PosixFile(::fcntl(file_.fd(), F_DUPFD_CLOEXEC, 0));
    // Both ways make the file private; the table is as readable as any new file.
    if (::fchmod(file_.fd(), mode) != 0) Remove();
  }

  ~TempTable() { Remove(); }
  TempTable(const TempTable&) = delete;
  TempTable& operator=(const TempTable&) = delete;

  bool is_open() const { return file_.is_open(); }
  PosixFile& file() { return file_; }

  // Puts the complete table in place for good: syncs it, gives it the
  // table's name and syncs the folder. With `replace` the name is taken from
  // the table there in one rename; without, the file gets the name only while
  // it is free, and EEXIST says that another file took it meanwhile (this
  // one is then kept, to be put in place again). Returns the errno of the
  // step that failed, or 0. Until the new table has the name the old one
  // stays; a failed sync of the folder comes after that.
  int PutInPlace(bool replace) {
    if (const int error = files_.Sync(file_); error != 0) return error;
    if (!replace) return TakeFreeName();
    if (!named()) {
      if (const int error = LinkUnderTempName(); error != 0) return error;
    }
    if (const int error = file_.Close(); error != 0) return error;
    if (const int error = files_.Rename(path_, table_name_); error != 0) return error;
    Forget();
    return files_.Sync(folder_);
  }

 private:
  // Links the file to the table's name, which must be free, and drops its temporary name.
  int TakeFreeName() {
    if (const int error = files_.Link(file_, table_name_); error != 0) return error;
    if (named()) ::unlink(path_.c_str());
    Forget();
    if (const int error = file_.Close(); error != 0) return error;
    return files_.Sync(folder_);
  }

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
  PosixFile held_;  // file_'s open file description, and so its lock, past file_.Close()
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

int End(Console& console, std::string_view text, int status) {
  console.Write(text);
  console.Flush();
  return status;
}

// Says on the error output why the run ends as it does: "pvxout: NAME: WHY".
// The console's texts come first, so that on a screen the line follows them.
void Complain(const PvxoutEnvironment& env, const std::string& name, std::string_view why) {
  env.console.Flush();
  if (env.errors == nullptr) return;
  const std::string line = "pvxout: " + name + ": " + std::string(why) + "\n";
  env.errors->Write({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
}

// Ends the run with `text` and `status`, and says why on the error output.
int EndWithReason(const PvxoutEnvironment& env, std::string_view text, int status,
                  const std::string& name, std::string_view why) {
  env.console.Write(text);
  Complain(env, name, why);
  return status;
}

// Why a file that stands where the table goes is not replaced.
std::string_view WhyKept(TableState state) {
  switch (state) {
    case TableState::kNoRegularFile:
      return "is not a regular file";
    case TableState::kWriteProtected:
      return "is write-protected";
    case TableState::kUnreadable:
      return "cannot be read to tell whether it is a dBASE table";
    default:
      return "is not a dBASE table";
  }
}

// The table the run is to write.
struct TableChoice {
  const std::string& name;      // as typed, for the messages
  std::string target;           // where it goes (TableTarget)
  bool replace_without_asking;  // --yes
};

// Judges what stands where the table goes and, for a table that may be
// replaced, asks the user unless --yes has answered. Returns the status to
// end the run with, its texts printed after `before`; or nullopt to write
// the table, `exists` saying whether one is there and `table` its status.
std::optional<int> ConsentToWrite(const TableChoice& choice, const struct stat& input,
                                  const PvxoutEnvironment& env, std::string_view before,
                                  bool& exists, struct stat& table) {
  const TableState state = CheckTable(choice.target, input, table);
  exists = state != TableState::kMissing;
  if (!exists || (state == TableState::kReplaceable && choice.replace_without_asking)) {
    return std::nullopt;
  }
  Console& console = env.console;
  console.Write(before);
  if (state == TableState::kSameAsInput) return End(console, kSameFile, kPvxoutSameFile);
  if (state != TableState::kReplaceable) {
    return EndWithReason(env, kCannotCreateTable, kPvxoutCannotCreateTable, choice.name,
                         WhyKept(state));
  }
  console.Write(kTableExists);
  console.Write(kQuestion);
  console.Flush();
  const int KeyIn = env.answer();
  if (KeyIn == 'Y' || KeyIn == 'y') return std::nullopt;
  if (KeyIn >= 0) return kPvxoutComplete;  // nothing more to say
  Complain(env, choice.name, "no answer could be read; the table was kept");
  return kPvxoutNoAnswer;
}

// Gives the complete table its name and ends the run: over the table that
// was there, or, where there was none, only while the name is still free. A
// table that another program made meanwhile is judged and asked about as one
// that was there from the start.
int PlaceTable(TempTable& temp, const TableChoice& choice, const struct stat& input,
               const PvxoutEnvironment& env, bool table_exists) {
  int error = temp.PutInPlace(table_exists);
  if (error == EEXIST && !table_exists) {
    struct stat table;
    if (const std::optional<int> status =
            ConsentToWrite(choice, input, env, "\r\n", table_exists, table)) {
      return *status;
    }
    error = table_exists ? TakeOverOwnerAndMode(temp.file().fd(), table) : 0;
    if (error == 0) error = temp.PutInPlace(table_exists);
  }
  if (error != 0) return End(env.console, kCloseTableFailed, kPvxoutTableFailed);
  return End(env.console, kComplete, kPvxoutComplete);
}

}  // namespace

int RunPvxout(const std::vector<std::string>& args, const PvxoutEnvironment& env) {
  Console& console = env.console;
  const auto end = [&console](std::string_view text, int status) {
    return End(console, text, status);
  };
  // A file size limit is then a failed write (EFBIG), reported as one, and
  // not a kill that leaves a temporary table behind.
  ::signal(SIGXFSZ, SIG_IGN);

  console.Write(kBanner);
  // The options may stand anywhere; the other arguments are the file names.
  std::vector<std::string> names;
  std::uint8_t language_driver = kDbfNoLanguageDriver;
  bool replace_without_asking = false;
  for (const std::string& arg : args) {
    if (std::ranges::find(kYesOptions, arg) != std::end(kYesOptions)) {
      replace_without_asking = true;
    } else if (!IsCodePageOption(arg)) {
      names.push_back(arg);
    } else if (const std::optional<std::uint8_t> driver = CodePageOption(arg)) {
      language_driver = *driver;
    } else {
      const std::string unknown =
          arg + ": unknown code page; accepted are " + DbfCodePageNumbers() + ".\r\n\n";
      return end(unknown, kPvxoutUsage);
    }
  }
  // A third name is refused: a shell's glob may have made it, and it would
  // have made the table's name out of a file meant as something else.
  if (names.size() != 2) return end(kUsage, kPvxoutUsage);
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
  // The names the wrong way round: a table of N records may well be a
  // multiple of 218 bytes long.
  if (IsDbaseTable(InFile.fd())) {
    return EndWithReason(env, kBadFormat, kPvxoutBadFormat, pvx_name,
                         "is a dBASE table, not a contact record file");
  }
  // A year that the header cannot hold is refused rather than stamped wrong.
  if (!DbfYearFits(env.today.year)) return end(kDateOutOfRange, kPvxoutCannotCreateTable);

  const TableChoice choice{table_name, TableTarget(table_name), replace_without_asking};
  bool table_exists = false;
  struct stat table;
  if (const std::optional<int> status =
          ConsentToWrite(choice, input, env, "", table_exists, table)) {
    return *status;
  }

  TempTable temp(choice.target, 0666 & ~env.umask, env.files);
  if (!temp.is_open() || (table_exists && TakeOverOwnerAndMode(temp.file().fd(), table) != 0)) {
    return end(kCannotCreateTable, kPvxoutCannotCreateTable);
  }

  console.Write(kProcessing);
  ProgressRow progress(console, kProgressCursorColumn, kProgressNumberColumn, "", "");
  EarlyWriteback table_file(temp.file(), 0);
  const ConvertResult result =
      ConvertTable(InFile, table_file, static_cast<std::uint32_t>(PVXnumOfRecords), env.today,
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
  return PlaceTable(temp, choice, input, env, table_exists);
}

}  // namespace pvx
