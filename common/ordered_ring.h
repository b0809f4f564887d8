// An ordered worker ring: a fixed ring of slots that a producer fills one
// after the other, workers process in any order, and a consumer takes back
// strictly in the order they were filled, freeing each for the producer.
// Slot number n (counted from 0 in filling order) lives at index n % size.
//
// One mutex guards the counters and states; a slot's contents belong to the
// one thread whose turn it is: the producer, then a worker, then the
// consumer. A thread that finds its next step ready takes it without a
// wake-up; one that must wait is counted as asleep under the lock, and only
// the change it waits for wakes it, after the lock is let go, so that it does
// not wake into a held lock: the producer for a free slot, a worker for a
// slot filled, the consumer for the very slot it is to take next. With
// `spin_before_sleep` a thread first watches the count of changes for up to
// kSpinTime, so that a slot handed over soon costs no sleep and no wake-up;
// that pays only where every thread of the ring has a CPU of its own.
//
// What a thread throws inside Guarded() (a worker's steps always are) is kept
// and stops every thread; End() throws it on the calling thread once the
// workers have ended. Without workers, Filled() processes the slot on the
// producer's thread. The producer and the consumer may be one thread, one
// that frees a slot whenever the ring is Full().
#ifndef PVX_COMMON_ORDERED_RING_H_
#define PVX_COMMON_ORDERED_RING_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace pvx {

// The ring's hand-over, in slot indices.
class OrderedRing {
 public:
  // How long a thread that may spin watches for work before it sleeps: far
  // longer than a wake-up on another CPU takes.
  static constexpr std::chrono::microseconds kSpinTime{300};

  // What a worker does to the slot at `index`; `worker` counts from 0 (0 on
  // the producer's thread when there are no workers).
  using Process = std::function<void(std::size_t index, std::size_t worker)>;

  // A ring of `slots` (at least 1).
  OrderedRing(std::size_t slots, bool spin_before_sleep);
  OrderedRing(const OrderedRing&) = delete;
  OrderedRing& operator=(const OrderedRing&) = delete;
  // Stops the workers and waits for them.
  ~OrderedRing() { StopAndJoin(); }

  std::size_t size() const { return size_; }

  // Starts up to `count` workers that run `process` on the filled slots;
  // called once, before the first slot is filled. Workers that cannot be
  // started (no thread, or no memory for one) are done without. Returns how
  // many started.
  std::size_t StartWorkers(std::size_t count, Process process);

  // The producer's side. AwaitFree() waits for the next slot in order to be
  // free and returns its index; none once stopped. Filling() is that index
  // without a wait, for a producer that knows the slot is free. Filled()
  // hands the slot over (`last`: no slot follows it); EndFilling() tells
  // that no slot follows the ones handed over.
  std::optional<std::size_t> AwaitFree();
  std::size_t Filling() const { return Index(filled_); }
  void Filled(bool last = false);
  void EndFilling();
  // Whether every slot is filled and not yet consumed.
  bool Full();

  // The consumer's side. AwaitProcessed() waits for the oldest slot not
  // consumed to be processed and returns its index; none once every slot
  // filled was consumed after the last, or once stopped. Consumed() frees
  // that slot for the producer.
  std::optional<std::size_t> AwaitProcessed();
  void Consumed();

  // Tells every thread that no more slots are wanted; from any thread.
  void Stop();
  // Runs `steps`; what they throw is kept for End() and stops every thread.
  void Guarded(const std::function<void()>& steps);
  // Stops the workers and waits for them to end.
  void StopAndJoin();
  // StopAndJoin(), then throws what the first thread that failed threw.
  void End();

 private:
  void Work(std::size_t worker);
  // Marks slot `number` processed, waking the consumer if it waits for it.
  void MarkProcessed(std::unique_lock<std::mutex>& lock, std::uint64_t number);
  void EndFillingLocked(std::unique_lock<std::mutex>& lock);
  // Waits with `lock` held until `ready()`, counted in `asleep` while it
  // sleeps on `woken`; with spin_, watches changes_ first.
  template <typename Ready>
  void Await(std::unique_lock<std::mutex>& lock, std::condition_variable& woken, int& asleep,
             Ready ready);
  // Marks a change of the counters or states, made under the lock.
  void Changed() { changes_.fetch_add(1, std::memory_order_relaxed); }
  std::size_t Index(std::uint64_t number) const { return number % size_; }

  const std::size_t size_;
  const bool spin_;
  Process process_;
  std::vector<std::thread> workers_;

  std::mutex mutex_;
  std::condition_variable slot_freed_;      // the producer waits for it
  std::condition_variable slot_filled_;     // workers wait for it
  std::condition_variable slot_processed_;  // the consumer waits for it
  std::unique_ptr<bool[]> processed_;       // by index
  // The threads asleep on each condition. The consumer always waits for slot number consumed_.
  int producer_asleep_ = 0;
  int workers_asleep_ = 0;
  int consumer_asleep_ = 0;
  std::atomic<std::uint64_t> changes_ = 0;  // changes so far, for the threads that spin
  std::uint64_t filled_ = 0;                // written only by the producer
  std::uint64_t taken_ = 0;                 // slots taken by a worker
  std::uint64_t consumed_ = 0;              // slots consumed and free again
  bool filling_done_ = false;               // the producer has filled its last slot
  bool stopped_ = false;                    // no more slots wanted, or a thread failed
  std::exception_ptr failure_;              // what the first thread that failed threw
};

// The ring with slots of type `Slot` (default-constructible), allocated once.
template <typename Slot>
class OrderedWorkerRing : private OrderedRing {
 public:
  OrderedWorkerRing(std::size_t slots, bool spin_before_sleep)
      : OrderedRing(slots, spin_before_sleep), slots_(slots) {}
  // The workers end before the slots go.
  ~OrderedWorkerRing() { StopAndJoin(); }

  // Every slot, to prepare before the workers start.
  std::span<Slot> slots() { return slots_; }

  // As OrderedRing's, with `process(slot, worker)`.
  template <typename ProcessSlot>
  std::size_t StartWorkers(std::size_t count, ProcessSlot process) {
    return OrderedRing::StartWorkers(count, [this, process](std::size_t index, std::size_t worker) {
      process(slots_[index], worker);
    });
  }

  // As OrderedRing's, with the slot instead of its index; null for none.
  Slot* AwaitFree() { return At(OrderedRing::AwaitFree()); }
  Slot& Filling() { return slots_[OrderedRing::Filling()]; }
  Slot* AwaitProcessed() { return At(OrderedRing::AwaitProcessed()); }

  using OrderedRing::Consumed;
  using OrderedRing::End;
  using OrderedRing::EndFilling;
  using OrderedRing::Filled;
  using OrderedRing::Full;
  using OrderedRing::Guarded;
  using OrderedRing::kSpinTime;
  using OrderedRing::size;
  using OrderedRing::Stop;
  using OrderedRing::StopAndJoin;

 private:
  Slot* At(std::optional<std::size_t> index) { return index ? &slots_[*index] : nullptr; }

  std::vector<Slot> slots_;
};

}  // namespace pvx

#endif  // PVX_COMMON_ORDERED_RING_H_
