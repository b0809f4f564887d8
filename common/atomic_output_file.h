// The new table while pvxout writes it.
#ifndef PVX_EXPORTER_TEMP_TABLE_H_
#define PVX_EXPORTER_TEMP_TABLE_H_

#include <limits.h>
#include <signal.h>
#include <sys/types.h>

#include <iterator>
#include <string>
#include <string_view>

#include "common/file_system.h"
#include "common/posix_file.h"

namespace pvx {

// A file in the table's folder, so that the rename onto the table is one
// step. It has no name until it is complete, so that a run killed before
// then leaves nothing behind; where the file system has no unnamed files it
// is a hidden file, removed again (also when the run is interrupted by a
// signal) unless it has been renamed onto the table. Its name does not grow
// with the table's, which may be as long as a name can be. The run holds it
// under a lock for as long as it exists, so that other runs tell it from
// debris (debris.h), which this one removes from the folder first. Every
// file call goes through `files`.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT are held back on the calling thread
// while a name is given or dropped, so that the name never exists without the
// handler that removes it; other threads must not take these signals then.
class TempTable {
 public:
  // Creates the file with `mode`; on failure is_open() is false.
  TempTable(const std::string& table_name, mode_t mode, FileSystem& files);
  // Removes the file unless it has been renamed onto the table.
  ~TempTable();
  TempTable(const TempTable&) = delete;
  TempTable& operator=(const TempTable&) = delete;

  bool is_open() const { return file_.is_open(); }
  // Why the file could not be created: an errno value.
  int error() const { return error_; }
  PosixFile& file() { return file_; }

  // Puts the complete table in place for good: syncs it, gives it the
  // table's name and syncs the folder. With `replace` the name is taken from
  // the table there in one rename; without, the file gets the name only while
  // it is free, and EEXIST says that another file took it meanwhile (this
  // one is then kept, to be put in place again). Returns the errno of the
  // step that failed, or 0. Until the new table has the name the old one
  // stays; a failed sync of the folder comes after that.
  int PutInPlace(bool replace);

 private:
  static constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

  // Links the file to the table's name, which must be free, and drops its temporary name.
  int TakeFreeName();
  // Gives the unnamed file a free hidden name in its folder.
  int LinkUnderTempName();
  bool named() const;
  // The file has its temporary name: an interrupted run removes it. Called
  // with the signals held back, in the step that gave the name.
  void Named();
  // Removes the temporary name, if there is one, and the handler with it.
  void DropTempName();
  void Remove();
  void Forget();

  std::string table_name_;
  FileSystem& files_;
  int error_ = 0;
  std::string path_;
  PosixFile folder_;
  PosixFile file_;
  PosixFile held_;  // file_'s open file description, and so its lock, past the close of file_
  struct sigaction previous_[std::size(kCleanupSignals)] = {};
};

}  // namespace pvx

#endif  // PVX_EXPORTER_TEMP_TABLE_H_
