/*
 * Serves a piece's bytes from memory first, so that a read failure is reported only after they are
 * used up.
 */
#include "importer/pieces/plain_tail_input.h"

#include <algorithm>

namespace pvx {

ReadResult PlainTailInput::Read(std::span<std::uint8_t> buffer) {
  if (!first_.empty()) {
    const std::size_t n = std::min(buffer.size(), first_.size());
    std::copy_n(first_.begin(), n, buffer.begin());
    first_ = first_.subspan(n);
    return {n, 0};
  }
  // The failure repeats on each further call, and rest_ is then not read.
  if (read_error_ != 0) return {0, read_error_};
  return rest_.Read(buffer);
}

}  // namespace pvx
