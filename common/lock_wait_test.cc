#include "common/lock_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/e2e_support.h"

namespace pvx {
namespace {

using std::chrono::milliseconds;

TEST(DelayedNoticeTest, TellsOnceAfterTheDelayWithEverySignalHeld) {
  std::atomic<int> told = 0;
  std::atomic<bool> interrupt_held = false;
  {
    const DelayedNotice notice(milliseconds(20), [&] {
      sigset_t mask;
      pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      interrupt_held = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGPIPE) == 1;
      ++told;
    });
    for (int i = 0; i < 500 && told == 0; ++i) std::this_thread::sleep_for(milliseconds(10));
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_EQ(told, 1);
  // Handlers of stop signals run on the program's own threads, never on the notice's.
  EXPECT_TRUE(interrupt_held);
  // The maker's mask is as it was.
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  EXPECT_EQ(sigismember(&mask, SIGINT), 0);
}

TEST(DelayedNoticeTest, EndedBeforeTheDelayTellsNothingAndDoesNotWaitForIt) {
  int told = 0;
  const auto start = std::chrono::steady_clock::now();
  {
    const DelayedNotice notice(milliseconds(60000), [&] { ++told; });
  }
  EXPECT_EQ(told, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(30000));
}

class LockTellingOfWaitTest : public ::testing::Test {
 protected:
  PosixFile OpenFile() {
    int error = 0;
    PosixFile file = SystemFiles().Open(dir_ / "contacts.pvx", O_RDWR | O_CREAT, 0600, error);
    EXPECT_EQ(error, 0);
    return file;
  }
  e2e::TempDir dir_;
};

TEST_F(LockTellingOfWaitTest, FreeLockIsTakenWithoutAWord) {
  const PosixFile file = OpenFile();
  int told = 0;
  EXPECT_EQ(LockTellingOfWait(
                SystemFiles(), file, LockMode::kExclusive, [&] { ++told; }, milliseconds(20)),
            0);
  std::this_thread::sleep_for(milliseconds(60));
  EXPECT_EQ(told, 0);
}

TEST_F(LockTellingOfWaitTest, HeldLockIsToldOfOnceAndTakenWhenLetGo) {
  PosixFile holder = OpenFile();
  ASSERT_EQ(SystemFiles().TryLock(holder, LockMode::kExclusive), 0);
  const PosixFile waiter = OpenFile();
  std::atomic<int> told = 0;
  // The holder lets go only once the waiter has said that it waits.
  std::thread letting_go([&] {
    while (told == 0) std::this_thread::sleep_for(milliseconds(5));
    std::this_thread::sleep_for(milliseconds(50));
    SystemFiles().Close(holder);
  });
  EXPECT_EQ(LockTellingOfWait(
                SystemFiles(), waiter, LockMode::kShared, [&] { ++told; }, milliseconds(20)),
            0);
  letting_go.join();
  EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace pvx
