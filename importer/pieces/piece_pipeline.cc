#include "importer/pieces/piece_pipeline.h"

#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>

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

}  // namespace

template <typename Ready>
void PiecePipeline::Await(std::unique_lock<std::mutex>& lock, std::condition_variable& woken,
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

void PiecePipeline::ReadPieces() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Await(lock, slot_freed_, reader_asleep_, [&] { return stopped_ || SlotFree(); });
    if (stopped_) return;
    Piece& piece = slots_[Slot(read_)];
    lock.unlock();
    const bool got = reader_.Next(piece);
    lock.lock();
    if (got) ++read_;
    Changed();
    if (!got || piece.end != PieceEnd::kCut) {
      reading_done_ = true;
      lock.unlock();
      piece_read_.notify_all();
      piece_converted_.notify_one();  // the writer may be waiting for a piece that will not come
      return;
    }
    WakeOne(lock, piece_read_, workers_asleep_);
  }
}

void PiecePipeline::ConvertPieces() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Await(lock, piece_read_, workers_asleep_,
          [&] { return stopped_ || claimed_ < read_ || reading_done_; });
    if (stopped_ || claimed_ == read_) return;  // the reader is done and every piece taken
    const std::uint64_t number = claimed_++;
    Piece& piece = slots_[Slot(number)];
    lock.unlock();
    ConvertFirstBytes(piece, states_, kernel_, describe_);
    lock.lock();
    converted_[Slot(number)] = true;
    Changed();
    if (written_ == number) WakeOne(lock, piece_converted_, writer_asleep_);
  }
}

void PiecePipeline::WritePieces() {
  std::unique_lock lock(mutex_);
  for (std::uint64_t number = 0;; ++number) {
    Await(lock, piece_converted_, writer_asleep_, [&] {
      return stopped_ || (number < read_ && converted_[Slot(number)]) ||
             (reading_done_ && number == read_);
    });
    if (stopped_ || number == read_) return;
    Piece& piece = slots_[Slot(number)];
    lock.unlock();
    const bool go_on = writer_.Write(piece);
    lock.lock();
    converted_[Slot(number)] = false;
    ++written_;
    Changed();
    if (!go_on) return;
    WakeOne(lock, slot_freed_, reader_asleep_);
  }
}

void PiecePipeline::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    Changed();
  }
  slot_freed_.notify_all();
  piece_read_.notify_all();
  piece_converted_.notify_all();
}

void PiecePipeline::Guarded(void (PiecePipeline::*steps)()) {
  try {
    (this->*steps)();
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    Stop();
  }
}

namespace {

// What each thread may allocate while it runs beyond the ring (the
// descriptions of a piece's labels, the bytes carried over to the next
// piece), with room to spare.
constexpr std::size_t kMemoryPerThread = 1 << 20;

// Whether `bytes` more could be allocated now: mapped and given back at
// once, by calls that no compiler leaves out as it may an unused `new`.
bool RoomFor(std::size_t bytes) {
  void* const room =
      ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return false;
  ::munmap(room, bytes);
  return true;
}

}  // namespace

std::optional<ImportResult> PiecePipeline::Run(int workers) {
  // Threads start only when the memory they will take is there as well, so
  // that a memory limit decides whether the run has threads, not whether it
  // gets through.
  if (!RoomFor(static_cast<std::size_t>(workers + 1) * kMemoryPerThread)) return std::nullopt;
  // Workers that cannot be started (no thread, or no memory for one) are
  // done without; with none at all, or without the reader, nothing has been
  // read yet and no thread is needed.
  std::vector<std::thread> converters;
  std::optional<std::thread> reader;
  try {
    for (int i = 0; i < workers; ++i) {
      converters.emplace_back([this] { Guarded(&PiecePipeline::ConvertPieces); });
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  try {
    if (!converters.empty()) reader.emplace([this] { Guarded(&PiecePipeline::ReadPieces); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  if (reader) Guarded(&PiecePipeline::WritePieces);
  Stop();
  if (reader) reader->join();
  for (std::thread& converter : converters) converter.join();
  if (failure_) std::rethrow_exception(failure_);
  if (!reader) return std::nullopt;
  return writer_.Finish();
}

}  // namespace pvx
