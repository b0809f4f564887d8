/*
 * Builds the whole answer in one string, so that help or version goes out in a single Write.
 */
#include "common/info_options.h"

#include <string>

#include "common/version.h"

namespace pvx {

bool AnswerInfoOption(const std::vector<std::string>& args, std::string_view program,
                      std::string_view help, OutputFile& out) {
  if (args.empty()) return false;
  std::string text;
  // The whole argument must match; a longer word such as "--helpme" does not count.
  if (args[0] == "--help") {
    text = help;
  } else if (args[0] == "--version") {
    text.append(program).append(" ").append(kVersion).append("\n");
  } else {
    return false;
  }
  out.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return true;
}

}  // namespace pvx
