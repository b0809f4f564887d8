/*
 * Writes go out on the caller's thread, while a second thread asks for their writeback, so a slow
 * request need not hold up the next write. Write counts bytes, HandOver publishes the new end
 * under mutex_, and MakeRequests requests from started_ up to it.
 */
#include "common/background_writeback.h"

#include <cerrno>
#include <new>
#include <system_error>

namespace pvx {

BackgroundWriteback::~BackgroundWriteback() { Finish(); }

int BackgroundWriteback::Finish() {
  // False before the first full chunk and after an earlier Finish, so the destructor can repeat
  // the call.
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wanted_.notify_one();
    thread_.join();
  }
  return out_of_memory_ ? ENOMEM : 0;
}

int BackgroundWriteback::Write(std::span<const std::uint8_t> bytes) {
  if (const int error = files_.Write(file_, bytes); error != 0) return error;
  written_ += static_cast<std::int64_t>(bytes.size());
  if (written_ - handed_over_ >= kWritebackChunk) {
    if (const int error = HandOver(written_); error != 0) return error;
    handed_over_ = written_;
  }
  return 0;
}

int BackgroundWriteback::HandOver(std::int64_t end) {
  if (!thread_.joinable() && !no_thread_) {
    try {
      thread_ = std::thread([this] { StartRequests(); });
    } catch (const std::system_error&) {
      no_thread_ = true;
    }
  }
  if (no_thread_) {
    files_.StartWriteback(file_, handed_over_, end - handed_over_);
    return 0;
  }
  {
    std::lock_guard lock(mutex_);
    if (out_of_memory_) return ENOMEM;
    wanted_end_ = end;
  }
  wanted_.notify_one();
  return 0;
}

void BackgroundWriteback::StartRequests() {
  // An exception that left the thread would end the process.
  try {
    MakeRequests();
  } catch (const std::bad_alloc&) {
    std::lock_guard lock(mutex_);
    out_of_memory_ = true;
  }
}

void BackgroundWriteback::MakeRequests() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wanted_.wait(lock, [&] { return stopping_ || wanted_end_ > started_; });
    // Stopping wins over a waiting range, which is dropped unrequested.
    if (stopping_) return;
    // The chunks handed over meanwhile are requested as one.
    const std::int64_t from = started_;
    const std::int64_t to = wanted_end_;
    // Unlocked, HandOver can move wanted_end_ meanwhile: from 1 to 3 chunks, say, and the next
    // request covers two.
    lock.unlock();
    files_.StartWriteback(file_, from, to - from);
    lock.lock();
    started_ = to;
  }
}

}  // namespace pvx
