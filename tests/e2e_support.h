// Support for end-to-end tests that run the real programs in a fresh folder.
#ifndef PVX_TESTS_E2E_SUPPORT_H_
#define PVX_TESTS_E2E_SUPPORT_H_

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pvx::e2e {

// The sizes the tests check the programs' files by.
inline constexpr std::size_t kRecordSize = 218;       // a contact record
inline constexpr std::size_t kTableHeaderSize = 385;  // a table's header
inline constexpr std::size_t kTableRecordSize = 219;  // a table's record

struct RunResult {
  int exit_status = -1;  // the exit status, or -1 when the program was killed by a signal
  std::string output;    // everything written to standard output
  std::string errors;    // everything written to standard error
  int signal = 0;        // the signal that ended the program, or 0
};

struct RunOptions {
  std::filesystem::path cwd;
  // Bytes fed to standard input; without them standard input is /dev/null.
  std::optional<std::string> input;
  // A descriptor the program gets as its standard output instead of a pipe
  // (/dev/full, a pipe without a reader); the output is then not collected.
  int output_fd = -1;
};

// A program running beside the test, in a session of its own, without a
// controlling terminal. Its output is collected by Wait(); one that is not
// waited for is killed when this goes.
class Started {
 public:
  Started(pid_t pid, int output, int errors) : pid_(pid), output_(output), errors_(errors) {}
  Started(Started&& other) noexcept;
  Started& operator=(Started&&) = delete;
  ~Started();

  // Whether the program is still running (it has not ended or been waited for).
  bool Running();
  void Signal(int signal_number);
  // Reads both outputs until the program closes them and waits for its end.
  RunResult Wait();

 private:
  pid_t pid_;
  int output_;
  int errors_;
  int status_ = 0;
  bool ended_ = false;
};

// Writes all of `bytes` to `fd` and says whether it could. A reader that has
// gone makes the write fail with EPIPE; it never raises the SIGPIPE that would
// end the test: the signal is blocked in this thread for the write and taken
// back if the write raised it.
bool WriteAll(int fd, std::string_view bytes);

// Starts `program` with `args` (not including the program name).
Started Start(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options);

// Waits until `path` is longer than `length` bytes or `run` has ended.
void WaitForGrowth(const std::filesystem::path& path, std::uintmax_t length, Started& run);

// Runs `program` with `args` (not including the program name) and waits for it.
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options);

// A command line: the program, then its arguments.
using Words = std::vector<std::string>;

RunResult RunWords(const Words& words, const RunOptions& options);

// Why `words` cannot start their program in `cwd` here, found by running
// exactly them there, with --version as the program's arguments; nothing
// when they can.
std::optional<std::string> CannotStart(Words words, const std::filesystem::path& cwd);

// A folder of its own for one test, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A small dBASE III table of another program's (one field of ten bytes, one
// record), for the place of a table that pvxout replaces or keeps.
std::string OldTable();

// A ZIP archive of one file, `name`, stored: the shape of an XLSX, ODS or DOCX
// file's first bytes, without the parts that make it one.
std::string StoredZip(const std::string& name, const std::string& content);

std::string ReadFile(const std::filesystem::path& path);
// The names in `dir`, not in its folders.
std::set<std::string> Names(const std::filesystem::path& dir);
// Everything under `dir`: each file with its bytes, each folder and each
// other kind of file (a FIFO) marked as one, so that a comparison shows any
// file changed, created or removed.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace pvx::e2e

#endif  // PVX_TESTS_E2E_SUPPORT_H_
