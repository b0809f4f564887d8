/*
 * Fills gaps among the three standard descriptors at the start, keeps the first output error
 * during the run, and turns that error or a closed pipe into an exit status at the end.
 */
#include "common/standard_streams.h"

#include <fcntl.h>
#include <pthread.h>

#include <cerrno>
#include <cstring>

#include "common/error_output.h"
#include "common/stop_handlers.h"

namespace pvx {

void OpenMissingStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // Only EBADF means the descriptor is closed; after any other result it is left alone.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free descriptor, which is `fd`, since those
    // below it are open by now. Without a /dev/null it stays closed.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

int StandardOutput::Write(std::span<const std::uint8_t> bytes) {
  const int error = out_.Write(bytes);
  // The first failure is kept: ENOSPC followed by EIO stays ENOSPC, and a later success does not
  // clear it.
  if (error_ == 0) error_ = error;
  return error;
}

int StatusAfterOutput(const StandardOutput& out, std::string_view program, int status,
                      OutputFile& errors) {
  if (out.error() == 0) return status;
  WriteErrorLine(errors, program, kWriteErrorName, std::strerror(out.error()));
  return status == 0 ? kExitWriteError : status;
}

ClosedPipeEnding::ClosedPipeEnding() {
  struct sigaction action = {};
  sigset_t blocked;
  // With no new action or mask given, both calls only query; if either fails, End() returns a
  // status.
  by_signal_ = ::sigaction(SIGPIPE, nullptr, &action) == 0 && action.sa_handler == SIG_DFL &&
               ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 &&
               sigismember(&blocked, SIGPIPE) == 0;
}

int ClosedPipeEnding::End() const {
  if (by_signal_) EndAsSignalWould(SIGPIPE);
  return kExitClosedPipe;
}

}  // namespace pvx
