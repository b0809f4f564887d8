#include "importer/contact_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "common/contact_record.h"

namespace pvx {
namespace {

// About 256 KiB of whole records.
constexpr std::size_t kRecordBufferSize = 256 * 1024 / kRecordSize * kRecordSize;

}  // namespace

int ContactFile::Open(const std::string& name) {
  int error = 0;
  file_ = files_.Open(name, O_WRONLY, 0, error);
  if (file_.is_open() || error != ENOENT) return error;
  created_in_ = files_.Open(FolderOf(name), O_RDONLY | O_DIRECTORY, 0, error);
  if (!created_in_.is_open()) return error;
  file_ = files_.Open(name, O_WRONLY | O_CREAT | O_EXCL, 0666, error);
  // Another run created it meanwhile, or the name is a link to a missing file.
  if (error == EEXIST) file_ = files_.Open(name, O_WRONLY | O_CREAT, 0666, error);
  return error;
}

int ContactFile::Lock() { return files_.Lock(file_, LockMode::kExclusive); }

int ContactFile::Measure() {
  struct stat status;
  if (const int error = files_.StatFile(file_, status); error != 0) return error;
  length_before_ = status.st_size;
  whole_records_ = WholeRecords(status.st_size);
  return 0;
}

int ContactFile::StartBehindLastRecord() {
  const off_t first_byte = static_cast<off_t>(whole_records_ * std::int64_t{kRecordSize});
  if (first_byte != 0) {
    if (const int error = files_.Seek(file_, first_byte); error != 0) return error;
  }
  writeback_.emplace(files_, file_, first_byte);
  records_.emplace(*writeback_, kRecordBufferSize);
  return 0;
}

int ContactFile::Finish() {
  records_.reset();
  writeback_.reset();  // its thread is done with the file before the file is synced
  if (const int error = files_.SyncData(file_); error != 0) return error;
  if (const int error = files_.Close(file_); error != 0) return error;
  if (!created_in_.is_open()) return 0;
  return files_.Sync(created_in_);
}

std::int64_t ContactFile::KeepWholeRecords() {
  records_.reset();  // what it still holds can no longer be written
  struct stat now;
  if (files_.StatFile(file_, now) != 0) return 0;
  const off_t whole_end = static_cast<off_t>(WholeRecords(now.st_size) * kRecordSize);
  const off_t keep = std::max(whole_end, length_before_);
  // Shrinking needs no room on the disk; if it fails all the same, the next
  // run still writes over the incomplete tail.
  if (keep < now.st_size && files_.Truncate(file_, keep) != 0) return WholeRecords(now.st_size);
  return WholeRecords(std::min(keep, now.st_size));
}

void ContactFile::CloseAfterFailure() {
  if (records_ && records_->Flush() != 0) KeepWholeRecords();
  records_.reset();
  writeback_.reset();  // its thread is done with the file before the file is closed
  files_.Close(file_);
}

}  // namespace pvx
