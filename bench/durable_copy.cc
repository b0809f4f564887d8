// durable_copy: the benchmark's floor, a run that converts nothing. It reads
// IN to its end and writes BYTES bytes to OUT, made anew, as cheaply as a
// program that must leave them on the disk can, and in the programs' own way:
// 256 KiB a call through the programs' BackgroundWriteback (every 8 MiB
// handed to writeback from a thread of its own), one fdatasync of OUT at the
// end, and an fsync of OUT's folder, which holds its new name.
//
//   durable_copy IN OUT BYTES
//
// The bytes written are those last read, so the output is not a copy once it
// outgrows the input. Exit status 0 on success, 1 on a usage error or a
// failed open, read, write or sync.

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "common/background_writeback.h"
#include "common/file_system.h"
#include "common/posix_file.h"

namespace {

constexpr std::size_t kBlock = 256 * 1024;

int Fail(const char* what, const std::string& path, int error) {
  std::fprintf(stderr, "durable_copy: cannot %s %s: %s\n", what, path.c_str(),
               std::strerror(error));
  return 1;
}

// On a page, as the programs' own buffers are: the kernel copies fastest into and out of it.
alignas(4096) std::uint8_t block[kBlock];

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const long long bytes = argc == 4 ? std::strtoll(argv[3], &end, 10) : -1;
  if (argc != 4 || end == argv[3] || *end != '\0' || bytes < 0) {
    std::fprintf(stderr, "usage: durable_copy IN OUT BYTES\n");
    return 1;
  }
  const std::string in_path = argv[1];
  const std::string out_path = argv[2];
  pvx::FileSystem& files = pvx::SystemFiles();
  int error = 0;
  pvx::PosixFile in = files.Open(in_path, O_RDONLY, 0, error);
  if (!in.is_open()) return Fail("open", in_path, error);
  pvx::PosixFile out = files.Open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0666, error);
  if (!out.is_open()) return Fail("create", out_path, error);
  const std::string folder_path = pvx::FolderOf(out_path);
  pvx::PosixFile folder = files.Open(folder_path, O_RDONLY | O_DIRECTORY, 0, error);
  if (!folder.is_open()) return Fail("open", folder_path, error);
  {
    pvx::BackgroundWriteback writeback(files, out, 0);
    // A block read for every block written, while the input lasts; then the rest of it.
    bool input_left = true;
    long long written = 0;
    while (written < bytes) {
      if (input_left) {
        const pvx::ReadResult read = files.Read(in, block);
        if (read.error != 0) return Fail("read", in_path, read.error);
        input_left = read.count > 0;
      }
      const std::size_t size = static_cast<std::size_t>(
          std::min<long long>(static_cast<long long>(kBlock), bytes - written));
      if (const int failed = writeback.Write(std::span(block, size)); failed != 0) {
        return Fail("write", out_path, failed);
      }
      written += static_cast<long long>(size);
    }
    while (input_left) {
      const pvx::ReadResult read = files.Read(in, block);
      if (read.error != 0) return Fail("read", in_path, read.error);
      input_left = read.count > 0;
    }
  }
  if (const int failed = files.SyncData(out); failed != 0) return Fail("sync", out_path, failed);
  if (const int failed = files.Close(out); failed != 0) return Fail("close", out_path, failed);
  if (const int failed = files.Sync(folder); failed != 0) {
    return Fail("sync", folder_path, failed);
  }
  return 0;
}
