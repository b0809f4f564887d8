#include "importer/run/fatal_end.h"

#include <unistd.h>

#include <cstring>

#include "importer/rules/label_text.h"
#include "importer/run/pvxin.h"

namespace pvx {
namespace {

constexpr std::string_view kLineTooLongReason = "holds a line longer than 32767 bytes";
static_assert(kMaxLineLength == 32767);

}  // namespace

const std::string& FatalEnd::NameOf(Operation operation) const {
  const std::string* const names[] = {&names_.state_table, &names_.labels, &names_.contacts,
                                      &no_name_};
  return *names[static_cast<int>(FileOf(operation))];
}

int FatalEnd::Fail(Operation operation, int error, const std::string& where, std::string_view why) {
  PrintFatalReport(console_, operation, error);
  // The labels told of so far come before the failure's own line.
  if (report_) {
    console_.Flush();
    report_->Flush();
  }
  if (!why.empty()) {
    console_.Line(where + ": " + std::string(why));
    errors_.Complain(where, why);
  } else {
    errors_.Complain(NameOf(operation), operation == Operation::kLabelLineTooLong
                                            ? kLineTooLongReason
                                            : std::string_view(std::strerror(error)));
  }
  if (!undone_.empty()) errors_.Complain(names_.contacts, undone_);
  contacts_.CloseAfterFailure();
  labels_.Close();
  if (keyboard_ && console_.is_terminal()) WaitForKey(console_, STDIN_FILENO);
  return kExitFatal;
}

}  // namespace pvx
