#include "common/ordered_ring.h"

#include <new>
#include <system_error>
#include <utility>

namespace pvx {

namespace {

// Tells the CPU that this thread waits, for a few dozen cycles.
void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Spins until `changes` is no longer `seen` (true) or `until` has passed (false).
bool SpinWhileUnchanged(const std::atomic<std::uint64_t>& changes, std::uint64_t seen,
                        std::chrono::steady_clock::time_point until) {
  for (;;) {
    // The clock is read between runs of pauses, which take a few microseconds.
    for (int i = 0; i < 64; ++i) {
      if (changes.load(std::memory_order_relaxed) != seen) return true;
      Pause();
    }
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

// Wakes one of the `asleep` threads on `woken`, if there is one, with the
// lock let go meanwhile so that it does not wake into a held lock.
void WakeOne(std::unique_lock<std::mutex>& lock, std::condition_variable& woken, int asleep) {
  if (asleep == 0) return;
  lock.unlock();
  woken.notify_one();
  lock.lock();
}

// As WakeOne(), for a caller that is done with the lock.
void UnlockAndWakeOne(std::unique_lock<std::mutex>& lock, std::condition_variable& woken,
                      int asleep) {
  lock.unlock();
  if (asleep > 0) woken.notify_one();
}

}  // namespace

OrderedRing::OrderedRing(std::size_t slots, bool spin_before_sleep)
    : size_(slots), spin_(spin_before_sleep), processed_(new bool[slots]()) {}

std::size_t OrderedRing::StartWorkers(std::size_t count, Process process) {
  process_ = std::move(process);
  try {
    workers_.reserve(count);
    for (std::size_t worker = 0; worker < count; ++worker) {
      workers_.emplace_back([this, worker] { Guarded([this, worker] { Work(worker); }); });
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  return workers_.size();
}

template <typename Ready>
void OrderedRing::Await(std::unique_lock<std::mutex>& lock, std::condition_variable& woken,
                        int& asleep, Ready ready) {
  if (ready()) return;
  if (spin_) {
    const auto until = std::chrono::steady_clock::now() + kSpinTime;
    for (bool changed = true; changed;) {
      const std::uint64_t seen = changes_.load(std::memory_order_relaxed);
      lock.unlock();
      changed = SpinWhileUnchanged(changes_, seen, until);
      lock.lock();
      if (ready()) return;
    }
  }
  ++asleep;
  woken.wait(lock, ready);
  --asleep;
}

std::optional<std::size_t> OrderedRing::AwaitFree() {
  std::unique_lock lock(mutex_);
  Await(lock, slot_freed_, producer_asleep_,
        [&] { return stopped_ || filled_ - consumed_ < size_; });
  if (stopped_) return std::nullopt;
  return Index(filled_);
}

void OrderedRing::Filled(bool last) {
  const std::uint64_t number = filled_;
  // Without workers the slot is processed here, while it is the producer's.
  if (workers_.empty()) process_(Index(number), 0);
  std::unique_lock lock(mutex_);
  filled_ = number + 1;
  Changed();
  if (workers_.empty()) MarkProcessed(lock, number);
  if (last) return EndFillingLocked(lock);
  UnlockAndWakeOne(lock, slot_filled_, workers_asleep_);
}

void OrderedRing::EndFilling() {
  std::unique_lock lock(mutex_);
  EndFillingLocked(lock);
}

void OrderedRing::EndFillingLocked(std::unique_lock<std::mutex>& lock) {
  filling_done_ = true;
  Changed();
  lock.unlock();
  slot_filled_.notify_all();
  slot_processed_.notify_one();  // the consumer may be waiting for a slot that will not come
}

bool OrderedRing::Full() {
  std::lock_guard lock(mutex_);
  return filled_ - consumed_ == size_;
}

void OrderedRing::Work(std::size_t worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    Await(lock, slot_filled_, workers_asleep_,
          [&] { return stopped_ || taken_ < filled_ || filling_done_; });
    if (stopped_ || taken_ == filled_) return;  // the producer is done and every slot taken
    const std::uint64_t number = taken_++;
    lock.unlock();
    process_(Index(number), worker);
    lock.lock();
    MarkProcessed(lock, number);
  }
}

void OrderedRing::MarkProcessed(std::unique_lock<std::mutex>& lock, std::uint64_t number) {
  processed_[Index(number)] = true;
  Changed();
  if (consumed_ == number) WakeOne(lock, slot_processed_, consumer_asleep_);
}

std::optional<std::size_t> OrderedRing::AwaitProcessed() {
  std::unique_lock lock(mutex_);
  Await(lock, slot_processed_, consumer_asleep_, [&] {
    return stopped_ || (consumed_ < filled_ && processed_[Index(consumed_)]) ||
           (filling_done_ && consumed_ == filled_);
  });
  if (stopped_ || consumed_ == filled_) return std::nullopt;
  return Index(consumed_);
}

void OrderedRing::Consumed() {
  std::unique_lock lock(mutex_);
  processed_[Index(consumed_)] = false;
  ++consumed_;
  Changed();
  UnlockAndWakeOne(lock, slot_freed_, producer_asleep_);
}

void OrderedRing::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    Changed();
  }
  slot_freed_.notify_all();
  slot_filled_.notify_all();
  slot_processed_.notify_all();
}

void OrderedRing::Guarded(const std::function<void()>& steps) {
  try {
    steps();
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    Stop();
  }
}

void OrderedRing::StopAndJoin() {
  Stop();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void OrderedRing::End() {
  StopAndJoin();
  std::exception_ptr failure;
  {
    std::lock_guard lock(mutex_);
    failure = failure_;
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace pvx
