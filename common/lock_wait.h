// A lock that another run holds: waited for as before, and told of once the
// wait has lasted, so that a run that seems to hang says why.
#ifndef PVX_COMMON_LOCK_WAIT_H_
#define PVX_COMMON_LOCK_WAIT_H_

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>

#include "common/file_system.h"

namespace pvx {

// How long a lock is waited for in silence: a wait as short as another run's
// usual hold on the file is not worth a word.
inline constexpr std::chrono::milliseconds kLockPatience{1000};

// What a run says after the file's name when it waits for the file's lock.
inline constexpr std::string_view kWaitingForLockReason =
    "waiting for another run to finish with it";

// Calls `tell` once, on a thread of its own, when `delay` has passed before
// this ends. No signal is taken on that thread, so the program's handlers
// run where they always did. `tell` runs while the caller waits, and has
// returned once this has ended. Where no thread can be started (a limit on
// threads or memory), nothing is told: the wait itself goes on as before.
class DelayedNotice {
 public:
  DelayedNotice(std::chrono::milliseconds delay, std::function<void()> tell);
  ~DelayedNotice();
  DelayedNotice(const DelayedNotice&) = delete;
  DelayedNotice& operator=(const DelayedNotice&) = delete;

 private:
  static void* WaitAndTell(void* notice);

  std::chrono::milliseconds delay_;
  std::function<void()> tell_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool over_ = false;
  // Made with pthread_create, which needs no allocation that could throw.
  pthread_t thread_ = {};
  bool started_ = false;
};

// files.Lock(file, mode), which waits for the lock as long as it takes;
// `tell_waiting` is called once when the wait lasts `patience`.
int LockTellingOfWait(FileSystem& files, const PosixFile& file, LockMode mode,
                      const std::function<void()>& tell_waiting,
                      std::chrono::milliseconds patience = kLockPatience);

}  // namespace pvx

#endif  // PVX_COMMON_LOCK_WAIT_H_
