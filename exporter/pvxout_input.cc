#include "exporter/pvxout_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "common/contact_record.h"
#include "common/standard_streams.h"
#include "formats/file_kind.h"

namespace pvx {

std::optional<int> PvxoutInput::Open() {
  FileSystem& files = env_.files;
  // O_NONBLOCK keeps a FIFO from holding the run before it is refused as no regular file.
  int error = 0;
  in_file_ = from_stream() ? files.Duplicate(STDIN_FILENO, error)
                           : files.Open(name(), O_RDONLY | O_NONBLOCK, 0, error);
  if (!in_file_.is_open() || (error = files.StatFile(in_file_, input_)) != 0) {
    return report_.Refuse(kCannotOpenInput, kPvxoutCannotOpenInput, name(), std::strerror(error));
  }
  // Standard input is read as it comes.
  if (from_stream()) return std::nullopt;
  if (!S_ISREG(input_.st_mode)) {
    return report_.Refuse(kCannotOpenInput, kPvxoutCannotOpenInput, name(),
                          NotRegularReason(input_.st_mode));
  }
  // A running pvxin holds an exclusive lock: the file is measured and read
  // only between two runs, never halfway through a record being written.
  if ((error = files.Lock(in_file_, LockMode::kShared)) != 0 ||
      (error = files.StatFile(in_file_, input_)) != 0) {
    return report_.Refuse(kCannotOpenInput, kPvxoutCannotOpenInput, name(), std::strerror(error));
  }
  return std::nullopt;
}

std::optional<int> PvxoutInput::ReadAheadStream() {
  if (!from_stream()) return std::nullopt;
  const ReadResult first = stream_.ReadAhead();
  if (first.error != 0) {
    return report_.Refuse(kReadFailed, kPvxoutInputFailed, name(), std::strerror(first.error));
  }
  if (first.count == 0) {
    return report_.Refuse(kInputEmpty, kPvxoutInputEmpty, name(), kEmptyReason);
  }
  return std::nullopt;
}

std::optional<int> PvxoutInput::Judge(std::uint32_t most_records) {
  record_count_ = most_records;
  if (from_stream()) return std::nullopt;
  const std::int64_t PVXlength = input_.st_size;
  if (PVXlength <= 0) return report_.Refuse(kInputEmpty, kPvxoutInputEmpty, name(), kEmptyReason);
  // Before the length: a table is one whatever its length, so the names
  // given the wrong way round are told as such.
  const auto length = static_cast<std::uint64_t>(PVXlength);
  FileSample sample;
  if (const int error = ReadFileSample(env_.files, in_file_, length, sample); error != 0) {
    return report_.Refuse(kReadFailed, kPvxoutInputFailed, name(), std::strerror(error));
  }
  if (const FileKind kind = sample.kind(); kind != FileKind::kContactRecords) {
    return report_.Refuse(kBadFormat, kPvxoutBadFormat, name(),
                          NotContactRecordsReason(kind, length));
  }
  if (PVXlength % static_cast<std::int64_t>(kRecordSize) != 0) {
    return report_.Refuse(kBadFormat, kPvxoutBadFormat, name(), kNotWholeRecordsReason);
  }
  const std::int64_t PVXnumOfRecords = WholeRecords(PVXlength);
  if (PVXnumOfRecords > most_records) {
    return report_.Refuse(kBadFormat, kPvxoutBadFormat, name(), kTooManyRecordsReason);
  }
  record_count_ = static_cast<std::uint32_t>(PVXnumOfRecords);
  return std::nullopt;
}

std::optional<int> PvxoutInput::Close() {
  if (const int error = env_.files.Close(in_file_); error != 0) {
    return report_.Refuse(kCloseInputFailed, kPvxoutInputFailed, name(), std::strerror(error));
  }
  return std::nullopt;
}

}  // namespace pvx
