#include "common/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace pvx {
namespace {

// What the signal handler needs to put the terminal back.
int saved_fd = -1;
struct termios saved_settings;

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RestoreAndReraise(int signal_number) {
  if (saved_fd >= 0) tcsetattr(saved_fd, TCSANOW, &saved_settings);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

int ReadFreshKey(int fd) {
  if (tcgetattr(fd, &saved_settings) != 0) return -1;
  struct termios raw = saved_settings;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  struct sigaction restore = {};
  restore.sa_handler = RestoreAndReraise;
  sigemptyset(&restore.sa_mask);
  struct sigaction previous[sizeof kRestoringSignals / sizeof kRestoringSignals[0]];
  saved_fd = fd;
  for (std::size_t i = 0; i < sizeof kRestoringSignals / sizeof kRestoringSignals[0]; ++i) {
    sigaction(kRestoringSignals[i], &restore, &previous[i]);
  }

  int key = -1;
  // TCSAFLUSH discards the input typed so far.
  if (tcsetattr(fd, TCSAFLUSH, &raw) == 0) {
    unsigned char byte;
    ssize_t n;
    do {
      n = ::read(fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1) key = byte;
  }

  tcsetattr(fd, TCSANOW, &saved_settings);
  saved_fd = -1;
  for (std::size_t i = 0; i < sizeof kRestoringSignals / sizeof kRestoringSignals[0]; ++i) {
    sigaction(kRestoringSignals[i], &previous[i], nullptr);
  }
  return key;
}

}  // namespace pvx
