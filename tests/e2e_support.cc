/*
 * Runs programs as child processes for tests, and makes, reads and lists the files those tests
 * need. Start forks the child with its standard streams redirected and hands the pid and the read
 * ends of its output pipes to a Started, which owns them until Wait has drained and reaped, or its
 * destructor kills. Run is Start followed at once by Wait; a caller that keeps the Started can use
 * Running, Signal or WaitForGrowth in between. The file helpers share no state with the process
 * code.
 */
#include "tests/e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pvx::e2e {

bool WriteAll(int fd, std::string_view bytes) {
  sigset_t broken_pipe;
  sigemptyset(&broken_pipe);
  sigaddset(&broken_pipe, SIGPIPE);
  sigset_t earlier_mask;
  pthread_sigmask(SIG_BLOCK, &broken_pipe, &earlier_mask);
  // Standard signals do not queue, so a SIGPIPE from the write would merge with one already
  // pending. This snapshot tells the two cases apart afterwards.
  sigset_t pending_before;
  sigpending(&pending_before);
  bool reader_gone = false;
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reader_gone = n < 0 && errno == EPIPE;
      break;
    }
    // A pipe may accept only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  const bool written = bytes.empty();
  // Only the SIGPIPE that this write raised is taken; one that was already
  // waiting stays for the thread when its mask is restored.
  if (reader_gone && !sigismember(&pending_before, SIGPIPE)) {
    // With a zero timeout sigtimedwait only polls. It has to run before the mask is restored, or
    // the pending SIGPIPE would be delivered.
    const timespec no_wait{};
    sigtimedwait(&broken_pipe, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &earlier_mask, nullptr);
  return written;
}

Started Start(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
  int out_pipe[2];
  int err_pipe[2];
  int in_pipe[2];
  // Close-on-exec, so that a program started later does not hold this one's pipes.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 ||
      pipe2(in_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // No controlling terminal: the tests' terminal, if any, is not the program's to ask.
    setsid();
    // _exit skips the exit handlers and stdio buffers copied from the test process. Status 126
    // means the folder could not be entered, 127 below that execv failed.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.input) {
      dup2(in_pipe[0], STDIN_FILENO);
    } else {
      const int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, STDIN_FILENO);
    }
    // dup2 clears close-on-exec on the copy, so the standard streams survive execv while the pipe
    // descriptors close. With output_fd set, nobody writes to out_pipe and Wait reads end of file
    // from it.
    dup2(options.output_fd >= 0 ? options.output_fd : out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    close(in_pipe[0]);
    close(in_pipe[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // execv does not search PATH, and a relative program path is resolved after the chdir, so
    // against options.cwd.
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held a write end, Wait would never see end of file. Closing its read end of
  // the input pipe lets WriteAll get EPIPE once the child is gone.
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(in_pipe[0]);
  if (options.input) {
    // Inputs in these tests are small enough for the pipe's buffer.
    // The program may end without reading; its status tells the test.
    WriteAll(in_pipe[1], *options.input);
  }
  // This gives the child end of file after the last input byte.
  close(in_pipe[1]);
  return Started(pid, out_pipe[0], err_pipe[0]);
}

RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
  return Start(program, args, options).Wait();
}

void WaitForGrowth(const std::filesystem::path& path, std::uintmax_t length, Started& run) {
  std::error_code error;
  // On failure, such as a file not there yet, file_size returns the largest uintmax_t, which would
  // pass for growth; hence the check of `error` after the call.
  while (run.Running() && !(std::filesystem::file_size(path, error) > length && !error)) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

RunResult RunWords(const Words& words, const RunOptions& options) {
  // `words` must hold at least the program.
  return Run(words[0], {words.begin() + 1, words.end()}, options);
}

std::optional<std::string> CannotStart(Words words, const std::filesystem::path& cwd) {
  words.push_back("--version");
  const RunResult run = RunWords(words, {.cwd = cwd, .input = std::nullopt});
  if (run.exit_status == 0) return std::nullopt;
  std::string command;
  for (const std::string& word : words) command += (command.empty() ? "" : " ") + word;
  return "`" + command + "` in " + cwd.string() + " ended with status " +
         std::to_string(run.exit_status);
}

Started::Started(Started&& other) noexcept
    : pid_(other.pid_),
      output_(other.output_),
      errors_(other.errors_),
      status_(other.status_),
      ended_(other.ended_) {
  // With pid -1 and both descriptors -1, the moved-from object's destructor does nothing, so only
  // one object closes and kills.
  other.pid_ = -1;
  other.output_ = -1;
  other.errors_ = -1;
}

Started::~Started() {
  if (output_ >= 0) close(output_);
  if (errors_ >= 0) close(errors_);
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool Started::Running() {
  // waitpid returns 0 while the child runs. Once it returns the pid the child is reaped, so the
  // status is kept for Wait and ended_ stops further use of a pid the system may give out again.
  if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  return !ended_;
}

void Started::Signal(int signal_number) {
  // A child that ends just after the check is still unreaped, so its pid cannot yet belong to
  // another process.
  if (Running()) kill(pid_, signal_number);
}

RunResult Started::Wait() {
  RunResult result;
  // Both at once, so that a program is never held writing to one while the other is read.
  struct pollfd outputs[] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}};
  std::string* texts[] = {&result.output, &result.errors};
  char buffer[65536];
  while (outputs[0].fd >= 0 || outputs[1].fd >= 0) {
    if (poll(outputs, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up also sets revents; the read then returns 0 and that output is closed below.
      if (outputs[i].fd < 0 || outputs[i].revents == 0) continue;
      const ssize_t n = read(outputs[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(outputs[i].fd);
        outputs[i].fd = -1;  // poll passes over it
      }
    }
  }
  // The loop has closed both descriptors; -1 keeps the destructor from closing them again.
  output_ = -1;
  errors_ = -1;
  // Running may have reaped the child already, and then status_ holds its status. An exit with 3
  // gives exit_status 3 and signal 0; a SIGKILL gives -1 and 9.
  if (!ended_) waitpid(pid_, &status_, 0);
  ended_ = true;
  result.exit_status = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  result.signal = WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
  return result;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pvx-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may take permissions away; give them back so that everything can go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // This comes before the increment, which has to open a folder to go down into it.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string StoredZip(const std::string& name, const std::string& content) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const unsigned char byte : content) {
    crc ^= byte;
    // 0 - (crc & 1) is all ones or zero, so the polynomial is applied only when the bit shifted
    // out is 1.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  crc = ~crc;
  const auto le = [](std::uint32_t value, int bytes) {
    std::string out;
    // Lowest byte first: le(0x21, 2) gives 0x21, 0x00.
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
    return out;
  };
  const auto size = static_cast<std::uint32_t>(content.size());
  // Version 2.0, no flags, stored, a date of 1980-01-01, the CRC and both sizes.
  const std::string entry = le(20, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0x21, 2) + le(crc, 4) +
                            le(size, 4) + le(size, 4) + le(name.size(), 2) + le(0, 2);
  const std::string local = "PK\x03\x04" + entry + name + content;
  const std::string central = "PK\x01\x02" + le(20, 2) + entry + le(0, 2) + le(0, 2) + le(0, 2) +
                              le(0, 4) + le(0, 4) + name;
  // The archive's end gives the central directory's size and its offset, which is the local part's
  // length. Name "a" with content "hi" gives 30 + 1 + 2 = 33 for the offset and 46 + 1 = 47 for
  // the size.
  return local + central + "PK\x05\x06" + le(0, 2) + le(0, 2) + le(1, 2) + le(1, 2) +
         le(central.size(), 4) + le(local.size(), 4) + le(0, 2);
}

std::string OldTable() {
  // 32 bytes of file header, 32 for the one field and the closing 0x0D. With the 11-byte record
  // the table has 76 bytes.
  std::string header(65, '\0');
  header[0] = 0x03;  // dBASE III, no memo file
  header[1] = 90;    // 1990-01-01
  header[2] = 1;
  header[3] = 1;
  header[4] = 1;    // one record
  header[8] = 65;   // the header's length
  header[10] = 11;  // the record's: the flag and the field
  header.replace(32, 3, "OLD");
  header[32 + 11] = 'C';
  header[32 + 16] = 10;
  header[64] = 0x0D;
  return header + " old table ";
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::set<std::string> Names(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename());
  }
  return names;
}

std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // Relative names let snapshots of different folders be compared.
    const std::string name = std::filesystem::relative(entry.path(), dir).string();
    if (entry.is_directory()) {
      entries[name] = "(folder)";
    } else if (!entry.is_regular_file()) {
      // Sorted out before ReadFile, since opening a FIFO for reading would wait for a writer.
      entries[name] = "(special file)";
    } else {
      try {
        entries[name] = ReadFile(entry.path());
      } catch (const std::exception&) {  // a file this test's user may not read
        // The size still shows a change in length when the bytes cannot be compared.
        entries[name] = "(unreadable, " + std::to_string(entry.file_size()) + " bytes)";
      }
    }
  }
  return entries;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so this one check covers both the open and
  // the write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace pvx::e2e
