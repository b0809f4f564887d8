#include "common/background_writeback.h"

#include <system_error>

namespace pvx {

BackgroundWriteback::~BackgroundWriteback() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wanted_.notify_one();
  thread_.join();
}

int BackgroundWriteback::Write(std::span<const std::uint8_t> bytes) {
  if (const int error = files_.Write(file_, bytes); error != 0) return error;
  written_ += static_cast<std::int64_t>(bytes.size());
  if (written_ - handed_over_ >= kWritebackChunk) {
    HandOver(written_);
    handed_over_ = written_;
  }
  return 0;
}

void BackgroundWriteback::HandOver(std::int64_t end) {
  if (!thread_.joinable() && !no_thread_) {
    try {
      thread_ = std::thread([this] { StartRequests(); });
    } catch (const std::system_error&) {
      no_thread_ = true;
    }
  }
  if (no_thread_) {
    files_.StartWriteback(file_, handed_over_, end - handed_over_);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    wanted_end_ = end;
  }
  wanted_.notify_one();
}

void BackgroundWriteback::StartRequests() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wanted_.wait(lock, [&] { return stopping_ || wanted_end_ > started_; });
    if (stopping_) return;
    // The chunks handed over meanwhile are requested as one.
    const std::int64_t from = started_;
    const std::int64_t to = wanted_end_;
    lock.unlock();
    files_.StartWriteback(file_, from, to - from);
    lock.lock();
    started_ = to;
  }
}

}  // namespace pvx
