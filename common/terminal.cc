#include "common/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <iterator>

#include "common/retried_io.h"
#include "common/stop_handlers.h"

namespace pvx {
namespace {

// What the signal handlers need to put the terminal back and to set it again.
int saved_fd = -1;
struct termios saved_settings;
struct termios key_settings;

StopHandlers stop_handlers;

// A stop signal ends the wait: the terminal is set back first.
void RestoreAndPassOn(int signal_number) {
  if (saved_fd >= 0) tcsetattr(saved_fd, TCSANOW, &saved_settings);
  stop_handlers.PassOn(signal_number);
}

void SetKeysAgain(int) {
  const int saved_errno = errno;
  // Keys typed while the program was stopped went to the shell, or are thrown away.
  if (saved_fd >= 0) tcsetattr(saved_fd, TCSAFLUSH, &key_settings);
  errno = saved_errno;
}

// Ctrl-Z: the terminal gets its settings back for the shell while the
// program is stopped, and the keys are set again when it goes on (SIGCONT,
// or at once where the stop is not made, in an orphaned process group).
void RestoreAndStop(int signal_number) {
  const int saved_errno = errno;
  if (saved_fd >= 0) tcsetattr(saved_fd, TCSANOW, &saved_settings);
  struct sigaction stop = {};
  struct sigaction self;
  stop.sa_handler = SIG_DFL;
  sigaction(signal_number, &stop, &self);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  ::raise(signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);  // the program stops here
  sigaction(signal_number, &self, nullptr);
  SetKeysAgain(SIGCONT);
  errno = saved_errno;
}

struct Handler {
  int signal_number;
  void (*handler)(int);
};

// Beside the stop signals' handlers.
constexpr Handler kJobHandlers[] = {{SIGTSTP, RestoreAndStop}, {SIGCONT, SetKeysAgain}};

using Dispositions = struct sigaction[std::size(kJobHandlers)];

// Puts the handlers in place, keeping the dispositions they replace.
void InstallHandlers(Dispositions& previous) {
  stop_handlers.Install(RestoreAndPassOn);
  for (std::size_t i = 0; i < std::size(kJobHandlers); ++i) {
    sigaction(kJobHandlers[i].signal_number, nullptr, &previous[i]);
    // A program started with Ctrl-Z ignored (by a shell without job control) is not stopped.
    if (kJobHandlers[i].signal_number == SIGTSTP && previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = kJobHandlers[i].handler;
    sigemptyset(&action.sa_mask);
    sigaction(kJobHandlers[i].signal_number, &action, nullptr);
  }
}

// Restores the terminal and then the dispositions, with the signals held
// meanwhile: none may find the terminal restored and set it again, or the
// handlers gone and the terminal not yet restored.
void RestoreTerminalAndHandlers(const Dispositions& previous) {
  const StopSignalsHeld held({SIGTSTP, SIGCONT});
  tcsetattr(saved_fd, TCSANOW, &saved_settings);
  saved_fd = -1;
  stop_handlers.Restore();
  for (std::size_t i = 0; i < std::size(kJobHandlers); ++i) {
    sigaction(kJobHandlers[i].signal_number, &previous[i], nullptr);
  }
}

}  // namespace

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

int ReadFreshKey(int fd) {
  if (tcgetattr(fd, &saved_settings) != 0) return -1;
  key_settings = saved_settings;
  key_settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  key_settings.c_cc[VMIN] = 1;
  key_settings.c_cc[VTIME] = 0;

  Dispositions previous;
  saved_fd = fd;
  InstallHandlers(previous);
  int key = -1;
  // TCSAFLUSH discards the input typed so far.
  if (tcsetattr(fd, TCSAFLUSH, &key_settings) == 0) {
    std::uint8_t byte;
    if (ReadSome(fd, {&byte, 1}).count == 1) key = byte;
  }
  RestoreTerminalAndHandlers(previous);
  return key;
}

}  // namespace pvx
