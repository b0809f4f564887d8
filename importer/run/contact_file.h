// The contact record file as pvxin appends to it.
#ifndef PVX_IMPORTER_RUN_CONTACT_FILE_H_
#define PVX_IMPORTER_RUN_CONTACT_FILE_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/background_writeback.h"
#include "common/buffered_io.h"
#include "common/file_system.h"
#include "common/posix_file.h"
#include "formats/file_kind.h"
#include "importer/run/appended_records.h"
#include "importer/run/stop_signals.h"

namespace pvx {

// The contact record file, worked on through `files` in the order of the
// calls below: opened (created when missing), locked so that another run
// appending to it is waited for, measured and looked at only once this run
// has it to itself, cut back to its last whole record, and appended to. Every
// write lands at the file's end as it is then (O_APPEND), so a file that
// another program empties during the run gets whole records at its new end.
// Every call but the last two returns the errno of its failure, or 0.
class ContactFile {
 public:
  explicit ContactFile(FileSystem& files) : files_(files) {}
  // It reads and writes through parts of itself, which must not move.
  ContactFile(const ContactFile&) = delete;
  ContactFile& operator=(const ContactFile&) = delete;

  // Opens `name` for reading and appending, or for appending alone when it
  // may not be read, creating it when it is missing. It is opened without
  // blocking, so that a FIFO does not hang the run. The folder that holds
  // the file itself (a link's target) is kept open, for its sync: a missing
  // file is created only once the folder of its name could be opened.
  int Open(const std::string& name);
  // Waits for the exclusive lock; `tell_waiting` is called once when the
  // wait lasts (LockTellingOfWait).
  int Lock(const std::function<void()>& tell_waiting);
  int Measure();
  // Whether Measure() found a regular file: a device or a FIFO would take
  // the records and keep none.
  bool is_regular() const { return is_regular_; }
  // Tells what the file is (file_kind.h) from its first bytes, its last
  // whole record, the incomplete one behind it and its length, as pvxout
  // does. A file that may not be read is taken as records.
  int Recognise();
  // What Recognise() found: only kEmpty and kContactRecords are written to.
  FileKind kind() const { return kind_; }
  std::uint64_t length() const { return static_cast<std::uint64_t>(length_before_); }
  // Cuts an incomplete tail, so that every new record starts on a record
  // boundary; also in a run that adds no record.
  int CutIncompleteTail();
  // Readies records().
  void StartWriting();

  // The whole records in the file before the run.
  std::int64_t whole_records() const { return whole_records_; }
  // Where the new records go; every write but the last holds whole records
  // only, and a stop signal waits for the write in progress (stop_signals.h).
  // A run that fails or is stopped keeps whole records only.
  BufferedWriter& records() { return *records_; }
  // The file itself, for writes of records that may end inside one; a stop
  // signal waits for the write in progress.
  OutputFile& file() { return *stoppable_; }
  // What a run that a stop signal ends syncs.
  int fd() const { return file_.fd(); }
  int folder_fd() const { return folder_.fd(); }

  // Syncs the records, closes the file and syncs its folder: the records are
  // on the disk before the lock is released, and the file's name before the
  // run says it is done.
  int Finish();
  // After a failed write (a full disk, say) the file may end in part of a
  // record: cuts it back to its last whole record, never below the length it
  // had when the run started writing, and returns the number of whole
  // records it holds. What records() still holds is dropped.
  std::int64_t KeepWholeRecords();
  // After a failure elsewhere, or a refusal: passes on the records still
  // held, keeps only whole records once writing started, and closes the file.
  void CloseAfterFailure();
  // After a failed run from labels that can be read again: drops what
  // records() holds, cuts the file back to the length it had when the run
  // started writing, still under the lock, and syncs it and its folder, so
  // that it is exactly as it was.
  struct TakenBack {
    int error = 0;             // of the cut or a sync, or 0
    bool changed = false;      // whether the run had written to the file
    std::int64_t records = 0;  // the whole records cut off
  };
  TakenBack TakeBack();

 private:
  // Opens `name` with `flags` for reading and appending, and when the file
  // may not be read, for appending alone.
  PosixFile OpenAppending(const std::string& name, int flags, int& error);
  // Ends the writes: what the writers hold is dropped and the writeback's
  // thread is done with the file.
  void StopWriting();
  // Reads `bytes` from `position` on; `filled` tells how many came before the file ended.
  int ReadAt(off_t position, std::span<std::uint8_t> bytes, std::size_t& filled);

  FileSystem& files_;
  PosixFile file_;
  PosixFile folder_;
  bool readable_ = true;
  bool is_regular_ = false;
  FileKind kind_ = FileKind::kEmpty;
  off_t length_before_ = 0;
  std::int64_t whole_records_ = 0;
  std::optional<BackgroundWriteback> writeback_;
  std::optional<AppendedRecords> appended_;
  std::optional<StoppableWrites> stoppable_;
  std::optional<BufferedWriter> records_;
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_CONTACT_FILE_H_
