// A new file that gets its name only once it is complete: pvxout's new
// table, and its spool for standard output.
#ifndef PVX_COMMON_ATOMIC_OUTPUT_FILE_H_
#define PVX_COMMON_ATOMIC_OUTPUT_FILE_H_

#include <sys/types.h>

#include <string>
#include <string_view>

#include "common/file_system.h"
#include "common/posix_file.h"

namespace pvx {

// A file in the folder of the name it is to get, so that the rename onto
// that name is one step. It has no name until it is complete, so that a run
// killed before then leaves nothing behind; where the file system has no
// unnamed files it is a hidden file, removed again (also when a stop signal,
// stop_handlers.h, ends the run) unless it has been renamed onto its name.
// Its hidden name does not grow with that name, which may be as long as a
// name can be. The run holds the file under a lock for as long as it exists,
// so that other runs tell it from debris (output_debris.h), which this one
// removes from the folder first; a hidden file that another run took for
// debris in the moment between its creation and its lock is made again.
// Every file call goes through `files`.
//
// At most one exists in a process at a time: the signal handler that
// removes a hidden name knows one. The stop signals are held back on the
// calling thread while a name is given or dropped, so that the name never
// exists without the handler that removes it; other threads must not take
// these signals then.
class AtomicOutputFile {
 public:
  // Creates the file with `mode`, to be named `name`; on failure is_open() is false.
  AtomicOutputFile(const std::string& name, mode_t mode, FileSystem& files);
  // Removes the file unless it has been renamed onto its name.
  ~AtomicOutputFile();
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  bool is_open() const { return file_.is_open(); }
  // Why the file could not be created: an errno value.
  int error() const { return error_; }
  PosixFile& file() { return file_; }

  // Puts the complete file in place for good: syncs it, gives it its name
  // and syncs the folder. With `replace` the name is taken from the file
  // there in one rename; without, the file gets the name only while it is
  // free, and EEXIST says that another file took it meanwhile (this one is
  // then kept, to be put in place again). Returns the errno of the step that
  // failed, or 0. Until the new file has the name the old one stays; a
  // failed sync of the folder comes after that.
  int PutInPlace(bool replace);

 private:
  // Creates the hidden file under a free name and locks it; false with error_ set.
  bool CreateHidden();
  // Whether the hidden name still leads to the file.
  bool KeepsHiddenName();
  // Links the file to its name, which must be free, and drops its temporary name.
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

  std::string name_;
  FileSystem& files_;
  int error_ = 0;
  std::string path_;
  PosixFile folder_;
  PosixFile file_;
  PosixFile held_;  // file_'s open file description, and so its lock, past the close of file_
};

}  // namespace pvx

#endif  // PVX_COMMON_ATOMIC_OUTPUT_FILE_H_
