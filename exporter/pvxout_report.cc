#include "exporter/pvxout_report.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/standard_streams.h"

namespace pvx {

std::string_view NotRegularReason(mode_t mode) {
  return S_ISDIR(mode) ? std::strerror(EISDIR) : kNoRegularFileReason;
}

int RunReport::End(std::string_view text, int status) {
  console_.Write(text);
  console_.Flush();
  return status;
}

int RunReport::Refuse(std::string_view text, int status, const std::string& name,
                      std::string_view reason) {
  console_.Write(text);
  errors_.Complain(name, reason);
  return status;
}

int RunReport::StandardOutputFailed(int error) {
  console_.Write(kWriteFailed);
  errors_.Complain(kWriteErrorName, std::strerror(error));
  return kExitWriteError;
}

}  // namespace pvx
