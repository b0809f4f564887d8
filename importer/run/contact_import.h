// Where the records go: into the contact file, with the stop signals caught
// meanwhile and a failed import undone, or for a check nowhere.
#ifndef PVX_IMPORTER_RUN_CONTACT_IMPORT_H_
#define PVX_IMPORTER_RUN_CONTACT_IMPORT_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "common/buffered_io.h"
#include "common/console.h"
#include "common/contact_record.h"
#include "importer/rules/import_result.h"
#include "importer/run/contact_file.h"

namespace pvx {

// The console and standard error of the import, and the contact file's name.
struct ContactImportOutput {
  Console& console;
  int console_fd;  // where a run that a stop signal ends shows its number
  int error_fd;    // where such a run tells that it took its records back
  const std::string& contact_name;
};

// Writes the records that `convert` makes into `contacts`, which is open,
// checked and cut to its last whole record, with the stop signals caught
// meanwhile (stop_signals.h): `convert` writes to the file and to its
// buffered records. Returns how the import ended, nothing when memory ran
// out. A failed import from labels that can be read again (`take_back`) has
// the file cut back to what it was (ContactFile::TakeBack), one from a
// stream keeps its whole records; either way `progress` then shows the
// file's own count, and `undone` is set to what standard error is to say
// of the records ("4,999 records taken back; the file is as it was"), or
// left empty.
std::optional<ImportResult> ImportIntoContactFile(
    ContactFile& contacts, bool take_back,
    const std::function<ImportResult(OutputFile&, BufferedWriter&)>& convert, ProgressRow& progress,
    const ContactImportOutput& output, std::string& undone);

// Where the records of a check go: nowhere, with no number shown anywhere.
class DiscardedRecords {
 public:
  OutputFile& out() { return nowhere_; }
  BufferedWriter& records() { return records_; }
  ProgressRow& progress() { return progress_; }

 private:
  DiscardingOutput nowhere_;
  BufferedWriter records_{nowhere_, kRecordSize};
  Console no_console_{nowhere_, /*is_terminal=*/false};
  ProgressRow progress_{no_console_, 1, 1, "", ""};
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_CONTACT_IMPORT_H_
