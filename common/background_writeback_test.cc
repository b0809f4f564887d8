#include "common/background_writeback.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <span>
#include <string>

namespace pvx {
namespace {

// A file of its own in the temporary folder, removed at the end.
class TempFile {
 public:
  TempFile() {
    const char* folder = std::getenv("TMPDIR");
    path_ = std::string(folder ? folder : "/tmp") + "/pvx-writeback-XXXXXX";
    file_ = PosixFile(::mkstemp(path_.data()));
  }
  ~TempFile() { ::unlink(path_.c_str()); }
  PosixFile& file() { return file_; }

  std::string Read() {
    std::string bytes;
    int error = 0;
    PosixFile in = SystemFiles().Open(path_, O_RDONLY, 0, error);
    std::uint8_t block[65536];
    for (ReadResult read; (read = in.Read(block)).count > 0;)
      bytes.append(block, block + read.count);
    return bytes;
  }

 private:
  std::string path_;
  PosixFile file_;
};

// Writes of odd sizes, so that the chunks handed to writeback end anywhere in
// a write, past several chunks, from a position that is not 0; and the writeback
// thread, busy or not, ends with the object.
TEST(BackgroundWritebackTest, BytesReachTheFileInOrderAndTheThreadEnds) {
  TempFile temp;
  ASSERT_TRUE(temp.file().is_open());
  const std::string before = "records already there";
  ASSERT_EQ(
      temp.file().Write({reinterpret_cast<const std::uint8_t*>(before.data()), before.size()}), 0);
  std::string expected = before;
  {
    BackgroundWriteback writeback(SystemFiles(), temp.file(),
                                  static_cast<std::int64_t>(before.size()));
    std::string block;
    for (int i = 0; expected.size() < 3 * BackgroundWriteback::kWritebackChunk + 12345; ++i) {
      block.assign(100003 + i % 7, static_cast<char>('a' + i % 26));
      ASSERT_EQ(
          writeback.Write({reinterpret_cast<const std::uint8_t*>(block.data()), block.size()}), 0);
      expected += block;
    }
  }
  EXPECT_TRUE(temp.Read() == expected);
}

TEST(BackgroundWritebackTest, AFailedWriteIsReported) {
  PosixFile closed;  // no descriptor: every write fails
  BackgroundWriteback writeback(SystemFiles(), closed, 0);
  const std::uint8_t byte = 'x';
  EXPECT_EQ(writeback.Write({&byte, 1}), EBADF);
}

// Memory that runs out while the thread makes its request.
class WritebackOutOfMemory : public FileSystem {
 public:
  void StartWriteback(const PosixFile&, std::int64_t, std::int64_t) override {
    {
      std::lock_guard lock(mutex_);
      requested_ = true;
    }
    requested_now_.notify_all();
    throw std::bad_alloc();
  }
  // Waits until a request has been made, for at most ten seconds; whether one was.
  bool WaitForRequest() {
    std::unique_lock lock(mutex_);
    return requested_now_.wait_for(lock, std::chrono::seconds(10), [&] { return requested_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable requested_now_;
  bool requested_ = false;
};

TEST(BackgroundWritebackTest, MemoryThatRunsOutOnItsThreadIsENOMEMAtTheEnd) {
  TempFile temp;
  ASSERT_TRUE(temp.file().is_open());
  WritebackOutOfMemory files;
  BackgroundWriteback writeback(files, temp.file(), 0);
  const std::string chunk(BackgroundWriteback::kWritebackChunk, 'x');
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(chunk.data()),
                                            chunk.size());
  ASSERT_EQ(writeback.Write(bytes), 0);
  ASSERT_TRUE(files.WaitForRequest());
  // Not an end of the process: the writer learns of it.
  EXPECT_EQ(writeback.Finish(), ENOMEM);
}

}  // namespace
}  // namespace pvx
