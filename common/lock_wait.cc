#include "common/lock_wait.h"

#include <signal.h>

#include <cstddef>
#include <utility>

namespace pvx {
namespace {

constexpr std::size_t kNoticeStackSize = 256 * 1024;

}  // namespace

DelayedNotice::DelayedNotice(std::chrono::milliseconds delay, std::function<void()> tell)
    : delay_(delay), tell_(std::move(tell)) {
  // The thread starts with the mask of the thread that makes it.
  sigset_t every_signal;
  sigset_t earlier_mask;
  sigfillset(&every_signal);
  pthread_sigmask(SIG_BLOCK, &every_signal, &earlier_mask);
  // A small stack: under an address space limit (ulimit -v) the notice must
  // not take what the run needs, and glibc keeps a joined thread's stack.
  pthread_attr_t attributes;
  const bool have_attributes = pthread_attr_init(&attributes) == 0;
  if (have_attributes) pthread_attr_setstacksize(&attributes, kNoticeStackSize);
  started_ = pthread_create(&thread_, have_attributes ? &attributes : nullptr,
                            &DelayedNotice::WaitAndTell, this) == 0;
  if (have_attributes) pthread_attr_destroy(&attributes);
  pthread_sigmask(SIG_SETMASK, &earlier_mask, nullptr);
}

DelayedNotice::~DelayedNotice() {
  if (!started_) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    over_ = true;
  }
  ended_.notify_one();
  pthread_join(thread_, nullptr);
}

void* DelayedNotice::WaitAndTell(void* notice) {
  DelayedNotice& self = *static_cast<DelayedNotice*>(notice);
  std::unique_lock<std::mutex> lock(self.mutex_);
  if (!self.ended_.wait_for(lock, self.delay_, [&self] { return self.over_; })) self.tell_();
  return nullptr;
}

int LockTellingOfWait(FileSystem& files, const PosixFile& file, LockMode mode,
                      const std::function<void()>& tell_waiting,
                      std::chrono::milliseconds patience) {
  const DelayedNotice notice(patience, tell_waiting);
  return files.Lock(file, mode);
}

}  // namespace pvx
