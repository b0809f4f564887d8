// An input that counts the bytes read through it, for the share of a file
// read so far to be shown from another thread than the one that reads.
#ifndef PVX_COMMON_COUNTED_INPUT_H_
#define PVX_COMMON_COUNTED_INPUT_H_

#include <atomic>
#include <cstdint>
#include <span>

#include "common/input_output.h"

namespace pvx {

class CountedInput : public InputFile {
 public:
  explicit CountedInput(InputFile& in) : in_(in) {}

  ReadResult Read(std::span<std::uint8_t> buffer) override {
    const ReadResult result = in_.Read(buffer);
    count_.fetch_add(result.count, std::memory_order_relaxed);
    return result;
  }
  // The bytes read so far; any thread may ask.
  std::uint64_t count() const { return count_.load(std::memory_order_relaxed); }

 private:
  InputFile& in_;
  std::atomic<std::uint64_t> count_ = 0;
};

}  // namespace pvx

#endif  // PVX_COMMON_COUNTED_INPUT_H_
