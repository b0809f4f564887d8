#include "importer/run/contact_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/contact_record.h"
#include "common/lock_wait.h"

namespace pvx {
namespace {

// About 256 KiB of whole records.
constexpr std::size_t kRecordBufferSize = 256 * 1024 / kRecordSize * kRecordSize;

// Regular files ignore O_NONBLOCK; a FIFO opens at once with it, to be refused.
constexpr int kAppending = O_APPEND | O_NONBLOCK;

}  // namespace

PosixFile ContactFile::OpenAppending(const std::string& name, int flags, int& error) {
  PosixFile file = files_.Open(name, O_RDWR | kAppending | flags, 0666, error);
  readable_ = error != EACCES;
  if (!readable_) file = files_.Open(name, O_WRONLY | kAppending | flags, 0666, error);
  return file;
}

int ContactFile::Open(const std::string& name) {
  int error = 0;
  file_ = OpenAppending(name, 0, error);
  if (error == ENOENT) {
    folder_ = files_.Open(FolderOf(name), O_RDONLY | O_DIRECTORY, 0, error);
    if (!folder_.is_open()) return error;
    file_ = files_.Open(name, O_RDWR | kAppending | O_CREAT | O_EXCL, 0666, error);
    // Another run created it meanwhile, or the name is a link to a missing file.
    if (error == EEXIST) file_ = files_.Open(name, O_RDWR | kAppending | O_CREAT, 0666, error);
  }
  if (error != 0) return error;
  std::string real_name;
  if (const int real_error = files_.RealPath(name, real_name); real_error != 0) return real_error;
  folder_ = files_.Open(FolderOf(real_name), O_RDONLY | O_DIRECTORY, 0, error);
  return error;
}

int ContactFile::Lock(const std::function<void()>& tell_waiting) {
  return LockTellingOfWait(files_, file_, LockMode::kExclusive, tell_waiting);
}

int ContactFile::Measure() {
  struct stat status;
  if (const int error = files_.StatFile(file_, status); error != 0) return error;
  is_regular_ = S_ISREG(status.st_mode);
  length_before_ = status.st_size;
  whole_records_ = WholeRecords(status.st_size);
  return 0;
}

int ContactFile::ReadAt(off_t position, std::span<std::uint8_t> bytes, std::size_t& filled) {
  filled = 0;
  if (const int error = files_.Seek(file_, position); error != 0) return error;
  RoutedFile file(files_, file_);
  const ReadResult read = ReadFull(file, bytes);
  filled = read.count;
  return read.error;
}

int ContactFile::Recognise() {
  if (!readable_ || length_before_ == 0) {
    kind_ = length_before_ == 0 ? FileKind::kEmpty : FileKind::kContactRecords;
    return 0;
  }
  FileSample sample;
  const auto read_at = [this](std::uint64_t position, std::span<std::uint8_t> bytes,
                              std::size_t& filled) {
    return ReadAt(static_cast<off_t>(position), bytes, filled);
  };
  if (const int error = ReadFileSample(read_at, length(), sample); error != 0) return error;
  kind_ = sample.kind();
  return 0;
}

int ContactFile::CutIncompleteTail() {
  const off_t whole_end = static_cast<off_t>(whole_records_ * std::int64_t{kRecordSize});
  if (length_before_ == whole_end) return 0;
  if (const int error = files_.Truncate(file_, whole_end); error != 0) return error;
  length_before_ = whole_end;
  return 0;
}

void ContactFile::StartWriting() {
  writeback_.emplace(files_, file_, length_before_);
  appended_.emplace(files_, file_, *writeback_, length_before_);
  stoppable_.emplace(*appended_);
  records_.emplace(*stoppable_, kRecordBufferSize);
}

void ContactFile::StopWriting() {
  records_.reset();
  stoppable_.reset();
  appended_.reset();
  writeback_.reset();  // its thread is done with the file before the file is synced or closed
}

int ContactFile::Finish() {
  StopWriting();
  if (const int error = files_.SyncData(file_); error != 0) return error;
  if (const int error = files_.Close(file_); error != 0) return error;
  return files_.Sync(folder_);
}

std::int64_t ContactFile::KeepWholeRecords() {
  records_.reset();  // what it still holds can no longer be written
  struct stat now;
  if (files_.StatFile(file_, now) != 0) return 0;
  const off_t whole_end = static_cast<off_t>(WholeRecords(now.st_size) * kRecordSize);
  const off_t keep = std::max(whole_end, length_before_);
  // Shrinking needs no room on the disk; if it fails all the same, the next
  // run cuts the incomplete tail.
  if (keep < now.st_size && files_.Truncate(file_, keep) != 0) return WholeRecords(now.st_size);
  return WholeRecords(std::min(keep, now.st_size));
}

ContactFile::TakenBack ContactFile::TakeBack() {
  StopWriting();
  if (!file_.is_open()) return {EBADF};
  struct stat now;
  if (const int error = files_.StatFile(file_, now); error != 0) return {error};
  if (now.st_size == length_before_) return {};
  const TakenBack taken{0, true,
                        std::max<std::int64_t>(WholeRecords(now.st_size) - whole_records_, 0)};
  if (const int error = files_.Truncate(file_, length_before_); error != 0) return {error, true};
  if (const int error = files_.SyncData(file_); error != 0) return {error, true};
  if (const int error = files_.Sync(folder_); error != 0) return {error, true};
  return taken;
}

void ContactFile::CloseAfterFailure() {
  // The records' writes end anywhere in a record.
  if (records_) {
    records_->Flush();
    KeepWholeRecords();
  }
  StopWriting();
  files_.Close(file_);
}

}  // namespace pvx
