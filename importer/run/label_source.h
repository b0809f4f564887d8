// Where pvxin's labels come from: the label file, or standard input.
#ifndef PVX_IMPORTER_RUN_LABEL_SOURCE_H_
#define PVX_IMPORTER_RUN_LABEL_SOURCE_H_

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/buffered_io.h"
#include "common/command_line.h"
#include "common/file_system.h"
#include "common/input_output.h"
#include "common/posix_file.h"

namespace pvx {

// The labels of a run, opened, measured and read through `files`. Standard
// input and a label file that is no regular file (a pipe, a FIFO) are read
// as a stream to its end. A stream's length cannot be measured: its first
// bytes are read ahead, and it is empty when not even one byte can be read.
// Every call returns the errno of its failure, or 0.
class LabelSource {
 public:
  explicit LabelSource(FileSystem& files);
  // It reads and writes through parts of itself, which must not move.
  LabelSource(const LabelSource&) = delete;
  LabelSource& operator=(const LabelSource&) = delete;

  // Opens the labels named `name`, standard input for kStandardInputName.
  // A missing file in a folder that exists is no failure: it is the user's
  // missing label file, and the source is empty.
  int Open(const std::string& name);
  // Learns what the open labels are. A folder opens for reading but cannot
  // be read: it fails here with EISDIR. A file is read at fixed positions up
  // to its first byte that may start a label: one that is no blank, NUL or
  // line end, past a byte-order mark; a Ctrl-Z or the end before it leaves
  // the file without a label.
  int Measure();
  // Reads the first `at_least` bytes ahead (fewer when the labels are
  // shorter), so that what they say is told before anything else is done.
  int ReadAhead(std::size_t at_least);
  // Reads on ahead until the bytes read ahead hold a line end, or
  // ReadAheadInput::kReadAheadSize of them, or the labels end.
  int ReadAheadToLineEnd() { return stream_.ReadAheadToLineEnd().error; }
  // The bytes read ahead that are not passed over yet.
  std::span<const std::uint8_t> first_bytes() const { return stream_.ahead(); }
  // Passes over the first `count` bytes read ahead: they are no labels.
  void SkipFirst(std::size_t count) { stream_.Skip(count); }

  // Whether there are no labels: a missing file, an empty one, one of blank
  // lines only, or a stream that ended before its first byte.
  bool empty() const;
  // Why labels that are there are empty(): kEmptyReason or kNoLabelReason.
  std::string_view EmptyReason() const;
  // Whether no file of the name was found.
  bool missing() const { return !file_.is_open(); }
  bool is_stream() const { return is_stream_; }
  // The open labels, to be read at fixed positions (not a stream's).
  const PosixFile& file() const { return file_; }
  // The open labels' descriptor, for a stream to be waited for.
  int fd() const { return file_.fd(); }
  // The length of a label file; 0 for a stream.
  std::int64_t size() const { return is_stream_ ? 0 : status_.st_size; }
  // Whether `path`, however it is spelled, leads to the labels' own file.
  bool IsAt(const std::string& path);
  // The labels from their first byte not passed over, those read ahead included.
  InputFile& input();
  int Close();

 private:
  FileSystem& files_;
  PosixFile file_;
  RoutedFile read_;
  ReadAheadInput stream_;
  struct stat status_ = {};
  bool is_stream_ = false;
  bool stream_ended_ = false;
  bool no_label_ = false;  // a file of blank lines only
};

// Why a label file of blank lines only holds no label.
inline constexpr std::string_view kNoLabelReason = "holds no label, only blank lines";

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_LABEL_SOURCE_H_
