/*
 * Keeps a table of the dispositions replaced for the stop signals, indexed by signal number, with
 * `caught_` marking the entries where a handler was really installed. Install fills it, and
 * Restore and PassOn act only on marked entries. PassOn tries the earlier handler first and falls
 * back on EndAsSignalWould, which can also be used without a StopHandlers.
 */
#include "common/stop_handlers.h"

#include <pthread.h>
#include <unistd.h>

namespace pvx {
namespace {

constexpr int kNamedStopSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kNamedStopSignals) sigaddset(&set, signal_number);
  // In glibc SIGRTMIN and SIGRTMAX are values found at run time, so they cannot stand in the
  // constexpr table.
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    sigaddset(&set, signal_number);
  }
  return set;
}

}  // namespace

bool IsStopSignal(int signal_number) {
  if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) return true;
  for (const int stop : kNamedStopSignals) {
    if (stop == signal_number) return true;
  }
  return false;
}

void StopHandlers::Install(void (*handler)(int), int flags) {
  // A second pass would save our own handler as the previous one, and PassOn would then raise the
  // signal into it again.
  if (installed_) return;
  installed_ = true;
  struct sigaction caught = {};
  caught.sa_handler = handler;
  caught.sa_flags = flags;
  caught.sa_mask = StopSignalSet();
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    caught_[signal_number] = false;
    if (!IsStopSignal(signal_number)) continue;
    // Saved before the handler can come, which passes the signal on to it.
    if (sigaction(signal_number, nullptr, &previous_[signal_number]) != 0 ||
        previous_[signal_number].sa_handler == SIG_IGN) {
      // `caught_` stays false here, so Restore and PassOn leave this signal's disposition alone.
      continue;
    }
    caught_[signal_number] = sigaction(signal_number, &caught, nullptr) == 0;
  }
}

void StopHandlers::Restore() {
  if (!installed_) return;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (caught_[signal_number]) sigaction(signal_number, &previous_[signal_number], nullptr);
    caught_[signal_number] = false;
  }
  installed_ = false;
}

void StopHandlers::PassOn(int signal_number) const {
  // The range is tested first, since the number indexes both arrays.
  const bool had_handler = signal_number > 0 && signal_number < NSIG && caught_[signal_number] &&
                           previous_[signal_number].sa_handler != SIG_DFL;
  if (had_handler) {
    sigaction(signal_number, &previous_[signal_number], nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    // Unblocked first, so that the previous handler takes it here and now.
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal_number);
  }
  // Reached when there was no earlier handler, and also when that handler returned instead of
  // ending the process.
  EndAsSignalWould(signal_number);
}

void EndAsSignalWould(int signal_number) {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  // Inside its own handler a signal is normally blocked, so without this the raise would only
  // leave it pending and _exit would end the process instead.
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);  // not reached: the default action ends the process
}

StopSignalsHeld::StopSignalsHeld(std::initializer_list<int> also) {
  sigset_t held = StopSignalSet();
  for (const int signal_number : also) sigaddset(&held, signal_number);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

// Puts back the whole earlier mask, so a signal that was already blocked before stays blocked;
// nested holds must therefore end in reverse order.
StopSignalsHeld::~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace pvx
