#include "importer/run/label_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pvx {

LabelSource::LabelSource(FileSystem& files) : files_(files), read_(files, file_), stream_(read_) {}

int LabelSource::Open(const std::string& name) {
  int error = 0;
  if (name == kStandardInputName) {
    // A descriptor of its own, so that closing the labels leaves standard input alone.
    file_ = files_.Duplicate(STDIN_FILENO, error);
    is_stream_ = true;
    return error;
  }
  file_ = files_.Open(name, O_RDONLY, 0, error);
  if (error != ENOENT) return error;
  // A missing file in a missing folder is a wrong path.
  struct stat folder;
  const int folder_error = files_.StatName(FolderOf(name), folder);
  return folder_error == 0 && S_ISDIR(folder.st_mode) ? 0 : error;
}

int LabelSource::Measure() {
  if (!file_.is_open()) return 0;
  if (const int error = files_.StatFile(file_, status_); error != 0) return error;
  if (S_ISDIR(status_.st_mode)) return EISDIR;
  is_stream_ = is_stream_ || !S_ISREG(status_.st_mode);
  return 0;
}

int LabelSource::ReadAhead(std::size_t at_least) {
  if (empty()) return 0;
  const ReadResult first = stream_.ReadAhead(at_least);
  stream_ended_ = first.count == 0;
  return first.error;
}

bool LabelSource::empty() const {
  return !file_.is_open() || (is_stream_ ? stream_ended_ : status_.st_size == 0);
}

bool LabelSource::IsAt(const std::string& path) {
  struct stat other;
  return files_.StatName(path, other) == 0 && SameFile(other, status_);
}

InputFile& LabelSource::input() { return stream_; }

int LabelSource::Close() { return files_.Close(file_); }

}  // namespace pvx
