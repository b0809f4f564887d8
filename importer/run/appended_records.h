// The contact record file's writes as they land at its end.
#ifndef PVX_IMPORTER_RUN_APPENDED_RECORDS_H_
#define PVX_IMPORTER_RUN_APPENDED_RECORDS_H_

#include <sys/types.h>

#include <cstdint>
#include <span>

#include "common/buffered_io.h"
#include "common/file_system.h"
#include "common/posix_file.h"

namespace pvx {

// Passes the records on to `out`, which appends them to `file`. Writes
// may end inside a record; when another program cut the file meanwhile,
// a write that landed at its new end from inside a record is cut off and
// written again from the next record, so that the file holds whole records
// from its new end on.
class AppendedRecords : public OutputFile {
 public:
  AppendedRecords(FileSystem& files, PosixFile& file, OutputFile& out, off_t end)
      : files_(files), file_(file), out_(out), end_(end) {}
  int Write(std::span<const std::uint8_t> bytes) override;

 private:
  FileSystem& files_;
  PosixFile& file_;
  OutputFile& out_;
  off_t end_;                    // where the last write ended
  std::uint64_t passed_on_ = 0;  // the bytes of records given so far
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_APPENDED_RECORDS_H_
