// The contact file made ready for the records: refused when it is the label
// file, opened, locked and measured, refused when it is no regular file or
// neither empty nor a contact record file, its incomplete tail cut.
#ifndef PVX_IMPORTER_RUN_CONTACT_FILE_OPENING_H_
#define PVX_IMPORTER_RUN_CONTACT_FILE_OPENING_H_

#include <optional>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/error_output.h"
#include "importer/run/contact_file.h"
#include "importer/run/fatal_end.h"
#include "importer/run/label_source.h"

namespace pvx {

class ContactFileOpening {
 public:
  // Everything given is the run's and outlives this; `contact_name` is read
  // as it stands when Open() is called.
  ContactFileOpening(Console& console, ErrorOutput& errors, const std::string& contact_name,
                     LabelSource& labels, ContactFile& contacts, FatalEnd& fatal)
      : console_(console),
        errors_(errors),
        contact_name_(contact_name),
        labels_(labels),
        contacts_(contacts),
        fatal_(fatal) {}

  // However the two names are spelled, the records must not be written over
  // the labels: told first, before the labels are looked at further.
  std::optional<int> RefuseSameFile();
  // Runs the other steps in order; a refusal or failure ends the run, and its
  // exit status is returned then.
  std::optional<int> Open();

 private:
  // Another run appending to the file is waited for; the file is measured
  // only once this run has it to itself. A folder is refused as no regular file.
  std::optional<int> OpenContactFile();
  // Refuses a contact file that is no regular file, or neither empty nor a
  // contact record file (file_kind.h), before a byte is written to it; then
  // cuts the incomplete tail behind its last whole record.
  std::optional<int> CheckContactFile();
  std::optional<int> RefuseContactFile(std::string_view reason);

  Console& console_;
  ErrorOutput& errors_;
  const std::string& contact_name_;
  LabelSource& labels_;
  ContactFile& contacts_;
  FatalEnd& fatal_;
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_CONTACT_FILE_OPENING_H_
