// Writes that the disk starts on early, so that a run's closing sync is short.
#ifndef PVX_COMMON_EARLY_WRITEBACK_H_
#define PVX_COMMON_EARLY_WRITEBACK_H_

#include <cstdint>
#include <span>

#include "common/file_system.h"
#include "common/input_output.h"
#include "common/posix_file.h"

namespace pvx {

// Passes writes on to `file`, which is at `position`, and has the system start
// writing every kWritebackChunk of them to the disk at once, so that the sync
// at the end of a run finds little left to wait for. It makes nothing durable
// itself, and its requests' failures are left to that sync. Both go through
// `files`.
class EarlyWriteback : public OutputFile {
 public:
  static constexpr std::int64_t kWritebackChunk = 8 * 1024 * 1024;

  EarlyWriteback(FileSystem& files, PosixFile& file, std::int64_t position)
      : files_(files), file_(file), started_(position), written_(position) {}
  int Write(std::span<const std::uint8_t> bytes) override;

 private:
  FileSystem& files_;
  PosixFile& file_;
  std::int64_t started_;  // where the bytes not yet handed to writeback begin
  std::int64_t written_;  // where the bytes written end
};

}  // namespace pvx

#endif  // PVX_COMMON_EARLY_WRITEBACK_H_
