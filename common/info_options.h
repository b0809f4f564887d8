// --help and --version, answered the same way by both programs.
#ifndef PVX_COMMON_INFO_OPTIONS_H_
#define PVX_COMMON_INFO_OPTIONS_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/input_output.h"

namespace pvx {

// When the first argument is "--help" or "--version", writes `help` or
// "<program> <version>" and a line end to `out` and returns true. Any other
// arguments leave the run as it is and return false.
bool AnswerInfoOption(const std::vector<std::string>& args, std::string_view program,
                      std::string_view help, OutputFile& out);

}  // namespace pvx

#endif  // PVX_COMMON_INFO_OPTIONS_H_
