// Early writeback from a thread of its own.
#ifndef PVX_COMMON_BACKGROUND_WRITEBACK_H_
#define PVX_COMMON_BACKGROUND_WRITEBACK_H_

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

#include "common/file_system.h"
#include "common/input_output.h"
#include "common/posix_file.h"

namespace pvx {

// Passes writes on to `file`, which is at `position`, and has the system start
// writing every kWritebackChunk of them to the disk at once (sync_file_range),
// so that the sync at the end of a run finds little left to wait for. The
// requests are made by a thread of its own, started at the first chunk, so
// that the writing thread never waits for them; where no thread can be
// started they are made inline. It makes nothing durable itself, and its
// requests' failures are left to that sync; but memory that runs out on the
// requests' thread ends the thread and is ENOMEM from the next Write that
// hands a chunk over, and from Finish(). Destroy it, or call Finish(),
// before `file` is closed: both wait for the request in hand and make no
// more. Writes and requests go through `files`.
class BackgroundWriteback : public OutputFile {
 public:
  static constexpr std::int64_t kWritebackChunk = 8 * 1024 * 1024;

  BackgroundWriteback(FileSystem& files, PosixFile& file, std::int64_t position)
      : files_(files),
        file_(file),
        handed_over_(position),
        written_(position),
        started_(position) {}
  ~BackgroundWriteback() override;

  int Write(std::span<const std::uint8_t> bytes) override;
  // Ends the requests' thread; ENOMEM when memory ran out on it, else 0.
  int Finish();

 private:
  // Has writeback started on the bytes up to `end`; ENOMEM when the requests'
  // thread ran out of memory, else 0.
  int HandOver(std::int64_t end);
  void StartRequests();
  void MakeRequests();

  FileSystem& files_;
  PosixFile& file_;
  std::int64_t handed_over_;  // the end of the bytes handed to writeback
  std::int64_t written_;      // the end of the bytes written
  std::thread thread_;
  bool no_thread_ = false;  // none could be started

  std::mutex mutex_;
  std::condition_variable wanted_;
  std::int64_t wanted_end_ = 0;  // the end of the bytes writeback is wanted for
  std::int64_t started_;         // the end of those it was started on
  bool stopping_ = false;
  bool out_of_memory_ = false;  // on the requests' thread, which has ended
};

}  // namespace pvx

#endif  // PVX_COMMON_BACKGROUND_WRITEBACK_H_
