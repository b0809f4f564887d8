// The contact record file that a pvxout run reads, or standard input when it
// is named kStandardInputName: opened, judged before anything touches the
// table's name, read by the conversion, and closed. Each step tells its own
// refusal through the run's report and returns the exit status when the run
// ends there.
#ifndef PVX_EXPORTER_PVXOUT_INPUT_H_
#define PVX_EXPORTER_PVXOUT_INPUT_H_

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/buffered_io.h"
#include "common/command_line.h"
#include "common/file_system.h"
#include "common/posix_file.h"
#include "exporter/pvxout_options.h"
#include "exporter/pvxout_report.h"
#include "formats/record_conversion.h"

namespace pvx {

// Holds references to `options`, `env` and `report`, which must outlive it.
class PvxoutInput {
 public:
  PvxoutInput(const PvxoutOptions& options, const PvxoutEnvironment& env, RunReport& report)
      : options_(options), env_(env), report_(report), stream_(in_input_) {}

  std::optional<int> Open();
  // A stream is empty when not one byte can be read; its length is known at its end.
  std::optional<int> ReadAheadStream();
  // A file is refused when it is empty, no contact record file (as pvxin
  // tells one, file_kind.h), not whole records or more than `most_records`;
  // a stream is counted as it comes, up to `most_records`.
  std::optional<int> Judge(std::uint32_t most_records);
  std::optional<int> Close();

  bool from_stream() const { return name() == kStandardInputName; }
  // The file's status as it was measured (for a stream, as it was opened).
  const struct stat& status() const { return input_; }
  // What the conversion reads, and how many records and how it knows their end.
  InputFile& records() { return from_stream() ? static_cast<InputFile&>(stream_) : in_input_; }
  // The file that records() reads, to be read by position where it is no stream.
  const PosixFile& file() const { return in_file_; }
  std::uint32_t record_count() const { return record_count_; }
  RecordsEnd end() const {
    return from_stream() ? RecordsEnd::kAtEndOfStream : RecordsEnd::kAtCount;
  }

 private:
  const std::string& name() const { return options_.names[0]; }

  const PvxoutOptions& options_;
  const PvxoutEnvironment& env_;
  RunReport& report_;
  PosixFile in_file_;
  RoutedFile in_input_{env_.files, in_file_};
  ReadAheadInput stream_;
  struct stat input_ = {};
  std::uint32_t record_count_ = 0;
};

}  // namespace pvx

#endif  // PVX_EXPORTER_PVXOUT_INPUT_H_
