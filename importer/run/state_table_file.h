// STATEDAT.AAA found and read: the one in the current folder, or else the
// one installed with the program.
#ifndef PVX_IMPORTER_RUN_STATE_TABLE_FILE_H_
#define PVX_IMPORTER_RUN_STATE_TABLE_FILE_H_

#include <optional>
#include <string>

#include "common/file_system.h"
#include "importer/rules/state_table.h"
#include "importer/run/fatal_report.h"

namespace pvx {

// How the table was looked for and read.
struct StateTableFile {
  // The table that was opened, or the name looked for when none was found.
  std::string name;
  bool found = false;
  // The step that failed and its errno, when one did (a missing table is no failure).
  std::optional<Operation> failed;
  int error = 0;
};

// Loads the table into `states` from the current folder, or from
// `installed` (when not empty) if the current folder holds none. Entries
// past the table's last slot are not read.
StateTableFile LoadStateTable(FileSystem& files, const std::string& installed, StateTable& states);

// Why no table was found: every place that was looked in.
std::string StateTableNotFound(const std::string& installed);

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_STATE_TABLE_FILE_H_
