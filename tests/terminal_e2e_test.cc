// Both programs with a pseudo-terminal as standard input and output, as a
// user at a terminal runs them: the progress row drawn in place, keys typed
// ahead thrown away, one key answering without echo, and the terminal's
// settings as they were afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e_support.h"

namespace pvx {
namespace {

namespace fs = std::filesystem;
using e2e::ReadFile;
using e2e::WriteFile;

// A program running on its own pseudo-terminal.
bool KeysEchoAndWaitForEnter(const termios& settings) {
  return (settings.c_lflag & ECHO) != 0 && (settings.c_lflag & ICANON) != 0;
}

// How the program is started on its terminal.
enum class Start {
  // As the terminal's session leader.
  kAlone,
  // As a job of a shell with job control: in a process group of its own in
  // the terminal's foreground, which Ctrl-Z stops (the system does not stop
  // a session leader's group, which no shell looks after).
  kAsAJob,
};

// Runs `program` with `args` as a shell with job control runs a job: in a
// foreground process group of its own, waited for. Never returns.
[[noreturn]] void RunAsAJob(const std::string& program, char** argv) {
  const pid_t job = fork();
  if (job == 0) {
    // A group in the background may take the foreground only with SIGTTOU ignored.
    signal(SIGTTOU, SIG_IGN);
    if (setpgid(0, 0) != 0 || tcsetpgrp(STDIN_FILENO, getpid()) != 0) _exit(126);
    signal(SIGTTOU, SIG_DFL);
    execv(program.c_str(), argv);
    _exit(127);
  }
  int status = 0;
  if (job < 0 || waitpid(job, &status, 0) != job) _exit(126);
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

class TerminalRun {
 public:
  // Starts `program` in `cwd`; `typeahead` is in the terminal's input before
  // the program starts, which has `ignored` ignored, as nohup starts it.
  TerminalRun(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
              const std::string& typeahead, Start start = Start::kAlone,
              std::vector<int> ignored = {}) {
    int start_pipe[2];
    if (pipe(start_pipe) != 0) throw std::runtime_error("pipe failed");
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      close(start_pipe[1]);
      char go;
      if (read(start_pipe[0], &go, 1) != 1 || chdir(cwd.c_str()) != 0) _exit(126);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      for (const int signal_number : ignored) ::signal(signal_number, SIG_IGN);
      if (start == Start::kAsAJob) RunAsAJob(program, argv.data());
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(start_pipe[0]);
    Type(typeahead);
    // The terminal takes keys in on its own time; once it has echoed them they
    // wait in its input, typed ahead of the program.
    if (!WaitFor(typeahead)) throw std::runtime_error("the terminal did not take the keys");
    if (write(start_pipe[1], "x", 1) != 1) throw std::runtime_error("cannot start the program");
    close(start_pipe[1]);
  }
  ~TerminalRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }

  void Type(const std::string& keys) {
    if (!keys.empty() && write(master_, keys.data(), keys.size()) < 0) {
      throw std::runtime_error("cannot type");
    }
  }

  // Reads the screen's bytes until `text` has appeared; false after a few seconds without it.
  bool WaitFor(const std::string& text) {
    const auto deadline = Clock::now() + kPatience;
    while (screen_.find(text) == std::string::npos) {
      if (Clock::now() > deadline) return false;
      ReadSome();
    }
    return true;
  }

  // Waits until the program reads a key: the terminal neither echoes nor
  // waits for Enter, and what was typed before has been thrown away.
  bool AwaitsAKey() {
    const auto deadline = Clock::now() + kPatience;
    while (KeysEchoAndWaitForEnter(Settings())) {
      if (Clock::now() > deadline || Ended()) return false;
      ReadSome();
    }
    return true;
  }

  // Waits for the end of the program; returns its exit status, or -1 when it
  // does not end within a few seconds or ends by a signal (signal()).
  int Wait() {
    const auto deadline = Clock::now() + kPatience;
    while (!Ended()) {
      if (Clock::now() > deadline) return -1;
      ReadSome();
    }
    return status_;
  }

  // Sends the program `signal_number`.
  void Signal(int signal_number) const {
    if (pid_ > 0) kill(pid_, signal_number);
  }

  // Whether the program is still running after a few tenths of a second.
  bool KeepsRunning() {
    const auto until = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < until) {
      if (Ended()) return false;
      ReadSome();
    }
    return true;
  }

  // The process group in the terminal's foreground: the job's, once it has started.
  pid_t ForegroundGroup() const { return tcgetpgrp(master_); }

  // Waits until the process `pid` is stopped; false when it is not within a few seconds.
  bool Stopped(pid_t pid) {
    const auto deadline = Clock::now() + kPatience;
    while (State(pid) != 'T') {
      if (Clock::now() > deadline) return false;
      ReadSome();
    }
    return true;
  }

  // The terminal's settings now, as the program leaves them.
  termios Settings() const {
    termios settings{};
    tcgetattr(master_, &settings);
    return settings;
  }

  const std::string& screen() const { return screen_; }
  // The signal that ended the program, or 0.
  int signal() const { return signal_; }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kPatience{10};

  // The state letter of process `pid` (R, S, T, ...), from /proc; '?' when there is none.
  static char State(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t name_end = line.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= line.size() ? '?' : line[name_end + 2];
  }

  // Takes what the program has written within a tenth of a second.
  void ReadSome() {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) return;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) screen_.append(buffer, static_cast<std::size_t>(n));
  }

  // Whether the program has ended; then everything it wrote has been read.
  bool Ended() {
    if (pid_ < 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    for (;;) {  // what is still on its way to the screen
      pollfd ready{master_, POLLIN, 0};
      char buffer[4096];
      if (poll(&ready, 1, 0) <= 0) break;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      screen_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  pid_t pid_ = -1;
  int status_ = -1;
  int signal_ = 0;
  int master_ = -1;
  std::string screen_;
};

constexpr const char* kQuestion = "Delete it and continue? (Y/N)";
const std::string kOldTable = e2e::OldTable();

std::string Records(int count) { return std::string(218 * static_cast<std::size_t>(count), 'r'); }

TEST(TerminalTest, PvxoutThrowsAwayKeysTypedAheadAndTakesTheNextKey) {
  e2e::TempDir dir;
  WriteFile(dir / "in.pvx", Records(3));
  WriteFile(dir / "out.dbf", kOldTable);
  // A "y" typed before the question would replace the table; it must not count.
  TerminalRun run(PVXOUT_PATH, {"in.pvx", "out.dbf"}, dir.path(), "y");
  ASSERT_TRUE(run.WaitFor(kQuestion)) << run.screen();
  ASSERT_TRUE(run.AwaitsAKey()) << run.screen();
  run.Type("n");
  EXPECT_EQ(run.Wait(), 0) << run.screen();
  EXPECT_EQ(ReadFile(dir / "out.dbf"), kOldTable);
  EXPECT_TRUE(KeysEchoAndWaitForEnter(run.Settings()));
  // The answer is not echoed: nothing follows the question but its line ends.
  const std::string after_question =
      run.screen().substr(run.screen().find(kQuestion) + std::string(kQuestion).size());
  EXPECT_EQ(after_question.find('n'), std::string::npos) << run.screen();
}

TEST(TerminalTest, PvxoutKeyYReplacesTheTableAndDrawsTheNumberInPlace) {
  e2e::TempDir dir;
  WriteFile(dir / "in.pvx", Records(3));
  WriteFile(dir / "out.dbf", kOldTable);
  TerminalRun run(PVXOUT_PATH, {"in.pvx", "out.dbf"}, dir.path(), "");
  ASSERT_TRUE(run.WaitFor(kQuestion)) << run.screen();
  ASSERT_TRUE(run.AwaitsAKey()) << run.screen();
  run.Type("y");
  EXPECT_EQ(run.Wait(), 0) << run.screen();
  EXPECT_EQ(fs::file_size(dir / "out.dbf"), 385u + 219u * 3u);
  // The first number at once, with the share of the three records; the last one always.
  EXPECT_NE(run.screen().find("Processing Record number\r\x1b[26G1 (33%)"), std::string::npos)
      << run.screen();
  // The last one without the share, which it erases; the terminal turns LF into CR LF.
  EXPECT_NE(run.screen().find("\r\x1b[26G3\x1b[K\r\n"), std::string::npos) << run.screen();
  EXPECT_NE(run.screen().find("Conversion Complete."), std::string::npos);
  EXPECT_TRUE(KeysEchoAndWaitForEnter(run.Settings()));
}

TEST(TerminalTest, PvxoutStoppedAtTheQuestionGivesTheTerminalBackAndSetsItAgainAfter) {
  e2e::TempDir dir;
  WriteFile(dir / "in.pvx", Records(3));
  WriteFile(dir / "out.dbf", kOldTable);
  TerminalRun run(PVXOUT_PATH, {"in.pvx", "out.dbf"}, dir.path(), "", Start::kAsAJob);
  ASSERT_TRUE(run.WaitFor(kQuestion)) << run.screen();
  ASSERT_TRUE(run.AwaitsAKey()) << run.screen();
  const pid_t job = run.ForegroundGroup();
  ASSERT_GT(job, 0);
  run.Type("\x1a");  // Ctrl-Z
  ASSERT_TRUE(run.Stopped(job)) << run.screen();
  // The shell and what the user types meanwhile find the terminal as it was.
  EXPECT_TRUE(KeysEchoAndWaitForEnter(run.Settings()));
  ASSERT_EQ(kill(-job, SIGCONT), 0);  // fg
  ASSERT_TRUE(run.AwaitsAKey()) << run.screen();
  run.Type("y");  // one key, no Enter
  EXPECT_EQ(run.Wait(), 0) << run.screen();
  EXPECT_EQ(fs::file_size(dir / "out.dbf"), 385u + 219u * 3u);
  EXPECT_TRUE(KeysEchoAndWaitForEnter(run.Settings()));
}

// Under nohup SIGHUP is ignored, also while the question waits for its key;
// Ctrl-C still ends the run with the terminal and the table as they were.
TEST(TerminalTest, PvxoutUnderNohupWaitsThroughSighupAtTheQuestionAndStillEndsByInt) {
  e2e::TempDir dir;
  WriteFile(dir / "in.pvx", Records(3));
  WriteFile(dir / "out.dbf", kOldTable);
  TerminalRun run(PVXOUT_PATH, {"in.pvx", "out.dbf"}, dir.path(), "", Start::kAlone, {SIGHUP});
  ASSERT_TRUE(run.WaitFor(kQuestion)) << run.screen();
  ASSERT_TRUE(run.AwaitsAKey()) << run.screen();
  run.Signal(SIGHUP);
  EXPECT_TRUE(run.KeepsRunning()) << "ended by signal " << run.signal();
  ASSERT_TRUE(run.AwaitsAKey()) << run.screen();
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(), -1) << run.screen();
  EXPECT_EQ(run.signal(), SIGINT);
  EXPECT_EQ(ReadFile(dir / "out.dbf"), kOldTable);
  EXPECT_TRUE(KeysEchoAndWaitForEnter(run.Settings()));
}

TEST(TerminalTest, PvxinDrawsTheRecordNumberInPlace) {
  e2e::TempDir dir;
  fs::copy_file(PVX_STATE_TABLE, dir / "STATEDAT.AAA");
  WriteFile(dir / "labels.txt",
            "Ann Lee\n1 Elm St\nAda OK 74820\n\nBo Kim\n2 Oak St\nAda OK 74820\n\n");
  TerminalRun run(PVXIN_PATH, {"labels.txt", "c.pvx"}, dir.path(), "");
  EXPECT_EQ(run.Wait(), 0) << run.screen();
  EXPECT_EQ(fs::file_size(dir / "c.pvx"), 2u * 218u);
  // The first number at once, with the share of the file read; the last one
  // always, without it and erasing it.
  EXPECT_TRUE(std::regex_search(run.screen(),
                                std::regex("Record Number\r\x1b\\[14G 1 \\((\\d|\\d\\d|100)%\\) ")))
      << testing::PrintToString(run.screen());
  EXPECT_NE(run.screen().find("\r\x1b[14G 2 \x1b[K\r\n"), std::string::npos)
      << testing::PrintToString(run.screen());
}

// A stream has no total: the number is shown alone.
TEST(TerminalTest, PvxinFromAStreamShowsNoShare) {
  e2e::TempDir dir;
  fs::copy_file(PVX_STATE_TABLE, dir / "STATEDAT.AAA");
  TerminalRun run(PVXIN_PATH, {"-", "c.pvx"}, dir.path(), "");
  ASSERT_TRUE(run.WaitFor("Record Number")) << run.screen();
  run.Type("Ann Lee\n1 Elm St\nAda OK 74820\n\n\x04");
  EXPECT_EQ(run.Wait(), 0) << run.screen();
  EXPECT_EQ(fs::file_size(dir / "c.pvx"), 218u);
  EXPECT_NE(run.screen().find("\r\x1b[14G 1 \r\n"), std::string::npos)
      << testing::PrintToString(run.screen());
  EXPECT_EQ(run.screen().find('%'), std::string::npos) << testing::PrintToString(run.screen());
}

// --quiet on a terminal: no banner, no row to redraw, and so no CR of the program's own.
TEST(TerminalTest, PvxinQuietDrawsNothing) {
  e2e::TempDir dir;
  fs::copy_file(PVX_STATE_TABLE, dir / "STATEDAT.AAA");
  WriteFile(dir / "labels.txt", "Ann Lee\n1 Elm St\nAda OK 74820\n\n");
  TerminalRun run(PVXIN_PATH, {"--quiet", "labels.txt", "c.pvx"}, dir.path(), "");
  EXPECT_EQ(run.Wait(), 0) << run.screen();
  EXPECT_EQ(fs::file_size(dir / "c.pvx"), 218u);
  EXPECT_EQ(run.screen(), "") << testing::PrintToString(run.screen());
}

// Labels typed at the terminal are written as each ends with its blank
// line; Ctrl-C then keeps them, drops the label not ended yet, shows their
// number, and the shell sees the interrupt.
TEST(TerminalTest, PvxinCtrlCAfterTypedLabelsKeepsEveryLabelEndedByItsBlankLine) {
  e2e::TempDir dir;
  fs::copy_file(PVX_STATE_TABLE, dir / "STATEDAT.AAA");
  TerminalRun run(PVXIN_PATH, {"-", "c.pvx"}, dir.path(), "");
  ASSERT_TRUE(run.WaitFor("Record Number")) << run.screen();
  run.Type("Ann Lee\n1 Elm St\nAda OK 74820\n\n");
  run.Type("Bo Kim\n2 Oak Rd\nEnid OK 73701\n\n");
  run.Type("Cy Dee\n3 Ash Ave\n");
  ASSERT_TRUE(run.WaitFor("3 Ash Ave")) << run.screen();
  // Both records reach the file while the terminal waits for more.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const auto size = [&] { return fs::exists(dir / "c.pvx") ? fs::file_size(dir / "c.pvx") : 0; };
  while (size() < 2 * 218 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(size(), 2u * 218);
  run.Type("\x03");
  EXPECT_EQ(run.Wait(), -1) << run.screen();
  EXPECT_EQ(run.signal(), SIGINT);
  EXPECT_EQ(size(), 2u * 218);
  const std::string records = e2e::ReadFile(dir / "c.pvx");
  EXPECT_NE(records.find("Kim"), std::string::npos);
  EXPECT_EQ(records.find("Dee"), std::string::npos);
  // The terminal turns the line end's LF into CR LF.
  EXPECT_TRUE(run.screen().ends_with("^C\r\x1b[14G 2 \r\n"))
      << testing::PrintToString(run.screen());
  EXPECT_TRUE(KeysEchoAndWaitForEnter(run.Settings()));
}

TEST(TerminalTest, PvxinFatalReportWaitsForAKeyAndLeavesTheTerminalAsItWas) {
  e2e::TempDir dir;
  fs::copy_file(PVX_STATE_TABLE, dir / "STATEDAT.AAA");
  // A key typed before the report must not end the wait.
  TerminalRun run(PVXIN_PATH, {"missing/labels.txt", "c.pvx"}, dir.path(), "q");
  ASSERT_TRUE(run.WaitFor("Hit any key to return to system")) << run.screen();
  EXPECT_NE(run.screen().find("Path not found in module PVXIN at address 0004:0002"),
            std::string::npos)
      << run.screen();
  ASSERT_TRUE(run.AwaitsAKey()) << run.screen();
  run.Type("k");
  EXPECT_EQ(run.Wait(), 255) << run.screen();
  EXPECT_TRUE(KeysEchoAndWaitForEnter(run.Settings()));
  EXPECT_FALSE(fs::exists(dir / "c.pvx"));
}

}  // namespace
}  // namespace pvx
