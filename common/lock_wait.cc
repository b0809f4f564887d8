#include "common/lock_wait.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace pvx {

DelayedNotice::DelayedNotice(std::chrono::milliseconds delay, std::function<void()> tell)
    : tell_(std::move(tell)) {
  // The thread starts with the mask of the thread that makes it.
  sigset_t every_signal;
  sigset_t earlier_mask;
  sigfillset(&every_signal);
  pthread_sigmask(SIG_BLOCK, &every_signal, &earlier_mask);
  thread_ = std::thread([this, delay] { WaitAndTell(delay); });
  pthread_sigmask(SIG_SETMASK, &earlier_mask, nullptr);
}

DelayedNotice::~DelayedNotice() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    over_ = true;
  }
  ended_.notify_one();
  thread_.join();
}

void DelayedNotice::WaitAndTell(std::chrono::milliseconds delay) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!ended_.wait_for(lock, delay, [this] { return over_; })) tell_();
}

int LockTellingOfWait(FileSystem& files, const PosixFile& file, LockMode mode,
                      const std::function<void()>& tell_waiting,
                      std::chrono::milliseconds patience) {
  const DelayedNotice notice(patience, tell_waiting);
  return files.Lock(file, mode);
}

}  // namespace pvx
