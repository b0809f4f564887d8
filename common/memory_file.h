// In-memory files for tests and fuzzing: the input hands out its bytes in
// chunks of a chosen size, so that short reads and one-byte reads are
// exercised, and either side can be made to fail on its N-th call or once it
// has passed a number of bytes.
#ifndef PVX_COMMON_MEMORY_FILE_H_
#define PVX_COMMON_MEMORY_FILE_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/input_output.h"

namespace pvx {

class MemoryInput : public InputFile {
 public:
  explicit MemoryInput(std::string_view bytes, std::size_t chunk = SIZE_MAX)
      : bytes_(bytes), chunk_(chunk) {}

  // Makes the `call`-th Read (counted from 1) fail with `error`.
  void FailOnCall(int call, int error) {
    fail_on_call_ = call;
    fail_error_ = error;
  }

  // Makes every Read fail with `error` once the first `bytes` bytes are read,
  // whatever the sizes of the reads.
  void FailAfterBytes(std::size_t bytes, int error) {
    fail_after_bytes_ = bytes;
    fail_error_ = error;
  }

  ReadResult Read(std::span<std::uint8_t> buffer) override {
    if (++calls_ == fail_on_call_ || position_ >= fail_after_bytes_) return {0, fail_error_};
    const std::size_t n =
        std::min({buffer.size(), chunk_, bytes_.size() - position_, fail_after_bytes_ - position_});
    std::copy_n(bytes_.begin() + position_, n, buffer.begin());
    position_ += n;
    return {n, 0};
  }

 private:
  std::string_view bytes_;
  std::size_t chunk_;
  std::size_t position_ = 0;
  int calls_ = 0;
  int fail_on_call_ = 0;
  std::size_t fail_after_bytes_ = SIZE_MAX;
  int fail_error_ = 0;
};

class MemoryOutput : public OutputFile {
 public:
  // Makes the `call`-th Write (counted from 1) fail with `error`, writing nothing.
  void FailOnCall(int call, int error) {
    fail_on_call_ = call;
    fail_error_ = error;
  }

  // Makes the output a disk that holds `bytes` bytes: a write that does not
  // fit writes what does, then fails with `error`, as a full disk does.
  void FailAfterBytes(std::size_t bytes, int error) {
    room_ = bytes;
    fail_error_ = error;
  }

  int Write(std::span<const std::uint8_t> bytes) override {
    write_sizes_.push_back(bytes.size());
    if (++calls_ == fail_on_call_) return fail_error_;
    const std::size_t fits = std::min(bytes.size(), room_ - bytes_.size());
    bytes_.append(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(fits));
    return fits < bytes.size() ? fail_error_ : 0;
  }

  const std::string& bytes() const { return bytes_; }
  int calls() const { return calls_; }
  // The size of each write asked for, in order, failed ones too.
  const std::vector<std::size_t>& write_sizes() const { return write_sizes_; }

 private:
  std::string bytes_;
  std::vector<std::size_t> write_sizes_;
  int calls_ = 0;
  int fail_on_call_ = 0;
  std::size_t room_ = SIZE_MAX;
  int fail_error_ = 0;
};

}  // namespace pvx

#endif  // PVX_COMMON_MEMORY_FILE_H_
