#include "common/early_writeback.h"

namespace pvx {

int EarlyWriteback::Write(std::span<const std::uint8_t> bytes) {
  if (const int error = files_.Write(file_, bytes); error != 0) return error;
  written_ += static_cast<std::int64_t>(bytes.size());
  if (written_ - started_ >= kWritebackChunk) {
    files_.StartWriteback(file_, started_, written_ - started_);
    started_ = written_;
  }
  return 0;
}

}  // namespace pvx
