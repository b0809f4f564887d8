#include "importer/run/label_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/error_output.h"
#include "importer/rules/label_text.h"
#include "importer/run/byte_order_mark.h"

namespace pvx {
namespace {

// The bytes read at a time while a file is looked at for its first label.
constexpr std::size_t kLookedAtSize = 64 * 1024;

// Whether `byte` may stand in a file that holds no label.
constexpr bool MayBeInNoLabel(std::uint8_t byte) {
  return MayBeInABlankLine(byte) || IsLineEnd(byte);
}

// Whether `file` holds a byte that may start a label before its end or its
// first Ctrl-Z; `holds` is set, or the errno of a failed read returned.
int HoldsLabel(FileSystem& files, const PosixFile& file, bool& holds) {
  std::vector<std::uint8_t> bytes(kLookedAtSize);
  holds = false;
  for (off_t offset = 0;;) {
    const ReadResult read = ReadFullAt(files, file, bytes, offset);
    if (read.error != 0) return read.error;
    std::span<const std::uint8_t> looked_at = std::span(bytes).first(read.count);
    if (offset == 0) looked_at = looked_at.subspan(FindByteOrderMark(looked_at).bytes.size());
    for (const std::uint8_t byte : looked_at) {
      if (MayBeInNoLabel(byte)) continue;
      holds = !IsInputEnd(byte);
      return 0;
    }
    if (read.count < bytes.size()) return 0;
    offset += static_cast<off_t>(read.count);
  }
}

}  // namespace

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
  if (is_stream_ || status_.st_size == 0) return 0;
  bool holds = false;
  const int error = HoldsLabel(files_, file_, holds);
  no_label_ = !holds;
  return error;
}

int LabelSource::ReadAhead(std::size_t at_least) {
  if (empty()) return 0;
  const ReadResult first = stream_.ReadAhead(at_least);
  stream_ended_ = first.count == 0;
  return first.error;
}

bool LabelSource::empty() const {
  return !file_.is_open() || (is_stream_ ? stream_ended_ : status_.st_size == 0 || no_label_);
}

std::string_view LabelSource::EmptyReason() const {
  return no_label_ ? kNoLabelReason : kEmptyReason;
}

bool LabelSource::IsAt(const std::string& path) {
  struct stat other;
  return files_.StatName(path, other) == 0 && SameFile(other, status_);
}

InputFile& LabelSource::input() { return stream_; }

int LabelSource::Close() { return files_.Close(file_); }

}  // namespace pvx
