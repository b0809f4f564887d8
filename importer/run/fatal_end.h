// The end of a run that fails: the fatal report, the failure in one line on
// standard error, the files closed and the wait for a key.
#ifndef PVX_IMPORTER_RUN_FATAL_END_H_
#define PVX_IMPORTER_RUN_FATAL_END_H_

#include <optional>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/error_output.h"
#include "importer/rules/label_report.h"
#include "importer/run/contact_file.h"
#include "importer/run/fatal_report.h"
#include "importer/run/label_source.h"

namespace pvx {

// The files of a run, as the user named them; empty until the run knows them.
struct RunFileNames {
  std::string state_table;
  std::string labels;
  std::string contacts;
};

class FatalEnd {
 public:
  // Everything given is the run's and outlives this; `report` and `undone`
  // are read as they stand when the run fails. `keyboard`: whether standard
  // input is a terminal.
  FatalEnd(Console& console, ErrorOutput& errors, bool keyboard, const RunFileNames& names,
           LabelSource& labels, ContactFile& contacts, std::optional<LabelReport>& report,
           const std::string& undone)
      : console_(console),
        errors_(errors),
        keyboard_(keyboard),
        names_(names),
        labels_(labels),
        contacts_(contacts),
        report_(report),
        undone_(undone) {}

  // The fatal error report: prints it, closes the files (passing on the
  // records still buffered) and waits for a key when someone is at the terminal.
  // `where` and `why`, when given, say more than the report: they follow it
  // on the console and stand on standard error instead of the system's words.
  // Returns kExitFatal.
  int Fail(Operation operation, int error, const std::string& where = {},
           std::string_view why = {});

 private:
  // The file that `operation` works on, as the user named it.
  const std::string& NameOf(Operation operation) const;

  Console& console_;
  ErrorOutput& errors_;
  const bool keyboard_;
  const RunFileNames& names_;
  LabelSource& labels_;
  ContactFile& contacts_;
  std::optional<LabelReport>& report_;
  // What a failed run's end says of its records on standard error.
  const std::string& undone_;
  const std::string no_name_;  // what memory that ran out names
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_FATAL_END_H_
