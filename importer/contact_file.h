// The contact record file as pvxin appends to it.
#ifndef PVX_IMPORTER_CONTACT_FILE_H_
#define PVX_IMPORTER_CONTACT_FILE_H_

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/background_writeback.h"
#include "common/buffered_io.h"
#include "common/file_system.h"
#include "common/posix_file.h"

namespace pvx {

// The contact record file, worked on through `files` in the order of the
// calls below: opened for writing (created when missing), locked so that
// another run appending to it is waited for, measured only once this run
// has it to itself, and written from behind its last whole record, over an
// incomplete tail. Every call but the last two returns the errno of its
// failure, or 0.
class ContactFile {
 public:
  explicit ContactFile(FileSystem& files) : files_(files) {}
  // It reads and writes through parts of itself, which must not move.
  ContactFile(const ContactFile&) = delete;
  ContactFile& operator=(const ContactFile&) = delete;

  // Opens `name` for writing, creating it when it is missing. A created
  // file's folder is kept open, for the sync of the new name.
  int Open(const std::string& name);
  int Lock();
  int Measure();
  // Puts the file position behind the last whole record and readies records().
  int StartBehindLastRecord();

  // The whole records in the file before the run.
  std::int64_t whole_records() const { return whole_records_; }
  // Where the new records go; every write but the last ends on a record
  // boundary, so a run stopped between two writes leaves only whole records.
  BufferedWriter& records() { return *records_; }
  // The file itself, for writes of whole records at once.
  OutputFile& file() { return *writeback_; }

  // Syncs the records, closes the file and, when the run created it, syncs
  // its folder: the records are on the disk before the lock is released, and
  // the name of a new file before the run says it is done.
  int Finish();
  // After a failed write (a full disk, say) the file may end in part of a
  // record: cuts it back to its last whole record, never below the length it
  // had before the run, and returns the number of whole records it holds.
  // What records() still holds is dropped.
  std::int64_t KeepWholeRecords();
  // After a failure elsewhere: passes on the records still held, keeps only
  // whole records when that fails, and closes the file.
  void CloseAfterFailure();

 private:
  FileSystem& files_;
  PosixFile file_;
  PosixFile created_in_;
  off_t length_before_ = 0;
  std::int64_t whole_records_ = 0;
  std::optional<BackgroundWriteback> writeback_;
  std::optional<BufferedWriter> records_;
};

}  // namespace pvx

#endif  // PVX_IMPORTER_CONTACT_FILE_H_
