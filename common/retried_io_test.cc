/*
 * Checks the retried calls against real descriptors: a pipe for the interrupted read, descriptor
 * -1 for plain failures, and a temporary file for a long write and a read at an offset. In the
 * pipe test a second thread signals the reading thread and only then supplies the bytes, so the
 * read has to outlast the signal to see them.
 */
#include "common/retried_io.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace pvx {
namespace {

// Empty, but it has to be a real handler: SIGUSR2's default action would end the process, and an
// ignored signal would not interrupt the read.
void Interrupt(int) {}

// A pipe whose reader is interrupted by a signal before the bytes come: the
// signal's handler is installed without SA_RESTART, so the read fails with
// EINTR unless it is made again.
class InterruptedPipe : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(ends_), 0);
    struct sigaction action = {};
    action.sa_handler = Interrupt;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &action, &previous_), 0);
  }
  void TearDown() override {
    sigaction(SIGUSR2, &previous_, nullptr);
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  // Interrupts the calling thread, then writes `text` to the pipe.
  std::thread InterruptThenWrite(const std::string& text) {
    const pthread_t reader = pthread_self();
    return std::thread([this, reader, text] {
      // The first pause gives the reader time to block in read(2); the second lets the signal
      // reach it while the pipe is still empty.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pthread_kill(reader, SIGUSR2);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      [[maybe_unused]] const ssize_t n = ::write(ends_[1], text.data(), text.size());
    });
  }

  int ends_[2] = {-1, -1};
  struct sigaction previous_ = {};
};

TEST_F(InterruptedPipe, ReadSomeIsMadeAgainAfterTheSignal) {
  std::thread writer = InterruptThenWrite("ab");
  std::uint8_t bytes[4];
  const ReadResult read = ReadSome(ends_[0], bytes);
  // The thread uses `ends_`, so it has to finish before TearDown closes them.
  writer.join();
  EXPECT_EQ(read.error, 0) << std::strerror(read.error);
  EXPECT_EQ(std::string(bytes, bytes + read.count), "ab");
}

TEST(RetriedIoTest, FailuresOtherThanAnInterruptAreTold) {
  std::uint8_t byte = 0;
  EXPECT_EQ(ReadSome(-1, {&byte, 1}).error, EBADF);
  EXPECT_EQ(ReadSomeAt(-1, {&byte, 1}, 0).error, EBADF);
  EXPECT_EQ(WriteAll(-1, {&byte, 1}), EBADF);
}

TEST(RetriedIoTest, WriteAllWritesEveryByteAndReadSomeAtReadsWhereItIsTold) {
  FILE* const file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int fd = fileno(file);
  const std::string text(100000, 'x');
  ASSERT_EQ(WriteAll(fd, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}), 0);
  ASSERT_EQ(WriteAll(fd, {reinterpret_cast<const std::uint8_t*>("end"), 3}), 0);
  // Longer than what is left: the file holds 100003 bytes, so a read of 8 at 100000 gives a count
  // of 3.
  std::uint8_t tail[8];
  const ReadResult read = ReadSomeAt(fd, tail, static_cast<off_t>(text.size()));
  EXPECT_EQ(std::string(tail, tail + read.count), "end");
  std::fclose(file);
}

}  // namespace
}  // namespace pvx
