#include "importer/run/appended_records.h"

#include <unistd.h>

#include <algorithm>

#include "common/contact_record.h"

namespace pvx {

int AppendedRecords::Write(std::span<const std::uint8_t> bytes) {
  const std::size_t into_record = passed_on_ % kRecordSize;
  passed_on_ += bytes.size();
  if (const int error = out_.Write(bytes); error != 0) return error;
  // O_APPEND leaves the file's offset at the end of the write.
  const off_t after = ::lseek(file_.fd(), 0, SEEK_CUR);
  const off_t landed = after - static_cast<off_t>(bytes.size());
  const off_t expected = end_;
  end_ = after;
  if (after < 0 || landed == expected || into_record == 0) return 0;
  const std::size_t rest_of_record = std::min(kRecordSize - into_record, bytes.size());
  if (const int error = files_.Truncate(file_, landed); error != 0) return error;
  end_ = landed;
  if (rest_of_record == bytes.size()) return 0;
  if (const int error = out_.Write(bytes.subspan(rest_of_record)); error != 0) return error;
  end_ = ::lseek(file_.fd(), 0, SEEK_CUR);
  return 0;
}

}  // namespace pvx
