#include "common/ordered_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pvx {
namespace {

// A slot: the number the producer gave it and what a worker made of it.
struct Job {
  std::uint64_t number = 0;
  std::uint64_t made = 0;
  std::size_t worker = 0;
  std::thread::id made_on;
};

std::uint64_t MadeOf(std::uint64_t number) { return number * 2654435761u + 1; }

// Works slot `job` for a time that differs from one slot to the next, so
// that later slots are often done before earlier ones.
void MakeSlowly(Job& job, std::size_t worker) {
  std::this_thread::sleep_for(std::chrono::microseconds((job.number * 7919) % 5 * 40));
  job.made = MadeOf(job.number);
  job.worker = worker;
  job.made_on = std::this_thread::get_id();
}

// Fills `count` jobs in order, on a thread of its own or (with
// `one_thread`) on the consumer's, freeing the oldest when the ring is full.
// Returns the jobs in the order consumed.
std::vector<Job> RunJobs(OrderedWorkerRing<Job>& ring, std::uint64_t count, bool one_thread) {
  std::vector<Job> consumed;
  const auto consume = [&] {
    Job* const job = ring.AwaitProcessed();
    if (job == nullptr) return false;
    consumed.push_back(*job);
    ring.Consumed();
    return true;
  };
  const auto produce = [&] {
    for (std::uint64_t number = 0; number < count; ++number) {
      Job* const job = one_thread ? &ring.Filling() : ring.AwaitFree();
      if (job == nullptr) return;
      job->number = number;
      ring.Filled(number + 1 == count);
      if (one_thread && ring.Full()) consume();
    }
    if (count == 0) ring.EndFilling();
  };
  std::thread producer;
  if (one_thread) {
    produce();
  } else {
    producer = std::thread([&] { ring.Guarded(produce); });
  }
  while (consume()) {
  }
  if (producer.joinable()) producer.join();
  return consumed;
}

struct RingCase {
  std::size_t slots;
  std::size_t workers;
  bool spin;
  bool one_thread;  // the producer is the consumer
};

std::string RingCaseName(const testing::TestParamInfo<RingCase>& info) {
  const RingCase& ring = info.param;
  return "Slots" + std::to_string(ring.slots) + "Workers" + std::to_string(ring.workers) +
         (ring.spin ? "Spin" : "") + (ring.one_thread ? "OneThread" : "");
}

class OrderedRingOrder : public testing::TestWithParam<RingCase> {};

TEST_P(OrderedRingOrder, ConsumesEverySlotInOrderWhateverTheWorkersSpeed) {
  const RingCase ring_case = GetParam();
  for (const std::uint64_t count : {0u, 1u, 7u, 300u}) {
    SCOPED_TRACE(count);
    OrderedWorkerRing<Job> ring(ring_case.slots, ring_case.spin);
    const std::size_t started = ring.StartWorkers(ring_case.workers, MakeSlowly);
    ASSERT_EQ(started, ring_case.workers);
    const std::vector<Job> consumed = RunJobs(ring, count, ring_case.one_thread);
    ring.End();
    ASSERT_EQ(consumed.size(), count);
    for (std::uint64_t number = 0; number < count; ++number) {
      EXPECT_EQ(consumed[number].number, number);
      EXPECT_EQ(consumed[number].made, MadeOf(number));
      EXPECT_LT(consumed[number].worker, std::max<std::size_t>(started, 1));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rings, OrderedRingOrder,
                         testing::Values(RingCase{1, 1, false, false}, RingCase{3, 1, true, false},
                                         RingCase{6, 4, false, false}, RingCase{6, 4, true, false},
                                         RingCase{2, 8, false, false}, RingCase{9, 4, false, true},
                                         RingCase{2, 1, false, true}, RingCase{1, 0, false, true},
                                         RingCase{4, 0, false, false}),
                         RingCaseName);

TEST(OrderedRing, WithoutWorkersMakesEachSlotOnTheProducersThread) {
  OrderedWorkerRing<Job> ring(3, false);
  ASSERT_EQ(ring.StartWorkers(0, MakeSlowly), 0u);
  std::thread::id producer;
  std::vector<Job> consumed;
  std::thread producing([&] {
    producer = std::this_thread::get_id();
    consumed = RunJobs(ring, 20, true);
  });
  producing.join();
  ring.End();
  ASSERT_EQ(consumed.size(), 20u);
  for (const Job& job : consumed) {
    EXPECT_EQ(job.made_on, producer);
    EXPECT_EQ(job.worker, 0u);
  }
}

// A worker that fails on one slot: the others stop, the consumer and the
// producer waiting on the ring are let go, and End() throws what it threw.
TEST(OrderedRing, AWorkersFailureStopsEveryThreadAndIsThrownByEnd) {
  constexpr std::uint64_t kFailing = 40;
  for (const std::size_t workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    OrderedWorkerRing<Job> ring(workers + 2, true);
    ring.StartWorkers(workers, [](Job& job, std::size_t worker) {
      if (job.number == kFailing) throw std::bad_alloc();
      MakeSlowly(job, worker);
    });
    const std::vector<Job> consumed = RunJobs(ring, 1000, false);
    EXPECT_THROW(ring.End(), std::bad_alloc);
    ASSERT_LE(consumed.size(), kFailing);
    for (std::uint64_t number = 0; number < consumed.size(); ++number) {
      EXPECT_EQ(consumed[number].number, number);
    }
  }
}

// What the producer throws inside Guarded() stops the ring the same way.
TEST(OrderedRing, TheProducersFailureIsThrownByEnd) {
  OrderedWorkerRing<Job> ring(4, false);
  ring.StartWorkers(2, MakeSlowly);
  std::thread producer([&] {
    ring.Guarded([&] {
      for (std::uint64_t number = 0; number < 10; ++number) {
        ring.AwaitFree()->number = number;
        ring.Filled();
      }
      throw std::runtime_error("no more input");
    });
  });
  std::uint64_t consumed = 0;
  for (Job* job; (job = ring.AwaitProcessed()) != nullptr; ++consumed) {
    EXPECT_EQ(job->number, consumed);
    ring.Consumed();
  }
  producer.join();
  EXPECT_LE(consumed, 10u);
  EXPECT_THROW(ring.End(), std::runtime_error);
}

// A consumer that wants no more stops the ring: the producer, waiting for a
// free slot, gets none, and End() throws nothing.
TEST(OrderedRing, StopLetsTheProducerGoWithoutAFailure) {
  OrderedWorkerRing<Job> ring(3, false);
  ring.StartWorkers(2, MakeSlowly);
  std::uint64_t produced = 0;
  std::thread producer([&] {
    while (Job* const job = ring.AwaitFree()) {
      job->number = produced++;
      ring.Filled();
    }
  });
  for (std::uint64_t number = 0; number < 5; ++number) {
    Job* const job = ring.AwaitProcessed();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->number, number);
    ring.Consumed();
  }
  ring.Stop();
  producer.join();
  EXPECT_EQ(ring.AwaitProcessed(), nullptr);
  EXPECT_NO_THROW(ring.End());
  // No more than the ring holds beyond what was consumed.
  EXPECT_LE(produced, 5 + ring.size());
}

}  // namespace
}  // namespace pvx
