// A file descriptor of the system, owned and closed once.
#ifndef PVX_COMMON_POSIX_FILE_H_
#define PVX_COMMON_POSIX_FILE_H_

#include <cstdint>
#include <span>

#include "common/input_output.h"

namespace pvx {

// A file descriptor that is closed once: by Close(), which reports the
// result, or by the destructor, which cannot. The programs open, lock and
// close their files through a FileSystem (file_system.h); this is what it
// hands out.
class PosixFile : public InputFile, public OutputFile {
 public:
  PosixFile() = default;
  explicit PosixFile(int fd) : fd_(fd) {}
  PosixFile(PosixFile&& other) noexcept : fd_(other.release()) {}
  PosixFile& operator=(PosixFile&& other) noexcept;
  ~PosixFile() override;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int release();

  ReadResult Read(std::span<std::uint8_t> buffer) override;
  int Write(std::span<const std::uint8_t> bytes) override;
  // Closes the descriptor; returns the error of close(2), 0 when it was not open.
  int Close();

 private:
  int fd_ = -1;
};

}  // namespace pvx

#endif  // PVX_COMMON_POSIX_FILE_H_
