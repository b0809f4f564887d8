#include "common/stop_handlers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace pvx {
namespace {

void Noted(int) {}

StopHandlers handlers;

void PassOnFromHandler(int signal_number) { handlers.PassOn(signal_number); }

void EndWithStatus42(int) { ::_exit(42); }

using Handler = void (*)(int);

Handler HandlerOf(int signal_number) {
  struct sigaction now;
  sigaction(signal_number, nullptr, &now);
  return now.sa_handler;
}

void SetHandler(int signal_number, Handler handler) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

constexpr int kStops[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                          SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO};
// Faults of the program itself, job control and news that end nothing.
constexpr int kNoStops[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,
                            SIGTSTP, SIGCONT, SIGCHLD, SIGWINCH};

TEST(StopHandlersTest, EveryStopSignalIsCaughtUnlessIgnoredAndGetsItsDispositionBack) {
  for (const int signal_number : kStops) EXPECT_TRUE(IsStopSignal(signal_number)) << signal_number;
  EXPECT_TRUE(IsStopSignal(SIGRTMIN));
  EXPECT_TRUE(IsStopSignal(SIGRTMAX));
  for (const int signal_number : kNoStops) EXPECT_FALSE(IsStopSignal(signal_number));
  for (const Handler before : {SIG_DFL, SIG_IGN, Handler{Noted}}) {
    SCOPED_TRACE(before == SIG_DFL ? "default" : before == SIG_IGN ? "ignored" : "handled");
    for (const int signal_number : kStops) SetHandler(signal_number, before);
    StopHandlers stops;
    stops.Install(PassOnFromHandler);
    for (const int signal_number : kStops) {
      // One the program ignores stays ignored (nohup).
      EXPECT_EQ(HandlerOf(signal_number), before == SIG_IGN ? SIG_IGN : PassOnFromHandler)
          << signal_number;
    }
    EXPECT_EQ(HandlerOf(SIGTSTP), SIG_DFL);
    stops.Restore();
    for (const int signal_number : kStops) {
      EXPECT_EQ(HandlerOf(signal_number), before) << signal_number;
      SetHandler(signal_number, SIG_DFL);
    }
  }
}

TEST(StopHandlersTest, SignalPassedOnEndsTheProcessByItsDefaultAction) {
  for (const int signal_number : {SIGQUIT, SIGUSR1, SIGALRM}) {
    EXPECT_EXIT(
        {
          SetHandler(signal_number, SIG_DFL);
          handlers.Install(PassOnFromHandler);
          ::raise(signal_number);
          ::_exit(0);
        },
        testing::KilledBySignal(signal_number), "");
  }
}

TEST(StopHandlersTest, SignalPassedOnReachesTheHandlerThatWasThereBefore) {
  EXPECT_EXIT(
      {
        SetHandler(SIGHUP, EndWithStatus42);
        handlers.Install(PassOnFromHandler);
        ::raise(SIGHUP);
        ::_exit(0);
      },
      testing::ExitedWithCode(42), "");
}

}  // namespace
}  // namespace pvx
