#include "exporter/pvxout_report.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/standard_streams.h"

namespace pvx {

std::string_view NotRegularReason(mode_t mode) {
  return S_ISDIR(mode) ? std::strerror(EISDIR) : kNoRegularFileReason;
}

std::string RunReport::Named(std::string_view text) const {
  constexpr std::string_view kTableTag = "DBF";
  std::string named(text);
  const std::string_view tag = OutputFormatTag(format_);
  for (std::size_t at = named.find(kTableTag); at != std::string::npos;
       at = named.find(kTableTag, at + tag.size())) {
    named.replace(at, kTableTag.size(), tag);
  }
  return named;
}

void RunReport::Say(std::string_view text) { console_.Write(Named(text)); }

int RunReport::End(std::string_view text, int status) {
  console_.Write(text);
  console_.Flush();
  return status;
}

int RunReport::Refuse(std::string_view text, int status, const std::string& name,
                      std::string_view reason) {
  Say(text);
  errors_.Complain(name, reason);
  return status;
}

int RunReport::StandardOutputFailed(int error) {
  Say(kWriteFailed);
  errors_.Complain(kWriteErrorName, std::strerror(error));
  return kExitWriteError;
}

}  // namespace pvx
