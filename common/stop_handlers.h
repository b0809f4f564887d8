// The signals that stop a run, and their handlers while the run has
// something to put right before it ends: a terminal to set back, a
// temporary name to remove, records to take back.
//
// A stop signal is one whose default action ends the process and that a
// program can catch, apart from those that tell of a fault of the program
// itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT):
// SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
// SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO, SIGPWR, SIGSTKFLT and the
// real-time signals. A stop signal that the process has ignored when the
// handlers are installed stays ignored: one it was started with ignored
// (nohup), and SIGPIPE and SIGXFSZ, which both programs ignore so that such
// a write fails and is told (or, for pvxout's file on a pipe whose reader
// has gone, ends the run quietly: ClosedPipeEnding).
#ifndef PVX_COMMON_STOP_HANDLERS_H_
#define PVX_COMMON_STOP_HANDLERS_H_

#include <signal.h>

#include <initializer_list>

namespace pvx {

// Whether `signal_number` is a stop signal.
bool IsStopSignal(int signal_number);

// One handler for every stop signal, and the dispositions it replaced. Meant
// to be a global of the code whose handler it is, so that the handler can
// pass the signal on; its calls are made on one thread at a time.
class StopHandlers {
 public:
  // Installs `handler` with `flags` (sigaction's sa_flags) for every stop
  // signal that is not ignored now, with every stop signal held back while
  // it runs; keeps the dispositions it replaces. Nothing is installed twice.
  void Install(void (*handler)(int), int flags = 0);
  // Puts back the dispositions that Install() replaced.
  void Restore();
  bool installed() const { return installed_; }

  // For the handler, once its own work is done: puts back what
  // `signal_number` did before Install() and lets that act on it, which ends
  // the process: the signal's default action, or the handler that was there
  // before, which ends it in turn. Safe in a signal handler.
  [[noreturn]] void PassOn(int signal_number) const;

 private:
  struct sigaction previous_[NSIG] = {};
  bool caught_[NSIG] = {};
  bool installed_ = false;
};

// Ends the program as the default action of `signal_number` does. Safe in a
// signal handler.
[[noreturn]] void EndAsSignalWould(int signal_number);

// Holds every stop signal, and those of `also`, back on the calling thread
// while it lives; one that comes meanwhile is acted on when it ends.
class StopSignalsHeld {
 public:
  explicit StopSignalsHeld(std::initializer_list<int> also = {});
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace pvx

#endif  // PVX_COMMON_STOP_HANDLERS_H_
