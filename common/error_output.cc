#include "common/error_output.h"

#include <unistd.h>

#include <cstdint>
#include <span>

#include "common/posix_file.h"

namespace pvx {
namespace {

void WriteText(OutputFile& errors, const std::string& text) {
  errors.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace

OutputFile& StandardError() {
  // Never destroyed, so never closed.
  static PosixFile* const standard_error = new PosixFile(STDERR_FILENO);
  return *standard_error;
}

void WriteErrorLine(OutputFile& errors, std::string_view program, std::string_view name,
                    std::string_view reason) {
  std::string line(program);
  line += ": ";
  if (!name.empty()) line.append(name).append(": ");
  line.append(reason).append("\n");
  WriteText(errors, line);
}

void WriteHelpPointer(OutputFile& errors, std::string_view program) {
  WriteText(errors, "Try '" + std::string(program) + " --help' for more information.\n");
}

ErrorOutput::ErrorOutput(std::string_view program, Console& console, OutputFile& errors)
    : program_(program), console_(console), errors_(errors) {}

void ErrorOutput::Complain(std::string_view name, std::string_view reason) {
  console_.Flush();
  WriteErrorLine(errors_, program_, name, reason);
}

void ErrorOutput::Notify(std::string_view name, std::string_view reason) {
  if (console_.is_terminal() && console_.amid_row()) {
    console_.Line();
    console_.Flush();
  }
  WriteErrorLine(errors_, program_, name, reason);
}

void ErrorOutput::ComplainOfMissingNames(const std::vector<std::string>& names) {
  console_.Flush();
  WriteErrorLine(errors_, program_, "",
                 names.empty() ? "missing file operands"
                               : "missing file operand after '" + names.back() + "'");
  WriteHelpPointer(errors_, program_);
}

void ErrorOutput::ComplainOfExtraNames(const std::vector<std::string>& names) {
  console_.Flush();
  WriteErrorLine(errors_, program_, "", "extra operand '" + names.at(2) + "'");
  WriteHelpPointer(errors_, program_);
}

}  // namespace pvx
