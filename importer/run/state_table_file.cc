/*
 * Fills the state table from a file in the current folder or, if there is none, from the installed
 * one, and returns the name tried last with any error.
 */
#include "importer/run/state_table_file.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <span>

#include "common/input_output.h"
#include "common/posix_file.h"

namespace pvx {

StateTableFile LoadStateTable(FileSystem& files, const std::string& installed, StateTable& states) {
  StateTableFile table;
  table.name = kStateTableFileName;
  int error = 0;
  PosixFile file = files.Open(table.name, O_RDONLY, 0, error);
  // Only ENOENT leads on to the installed table; a local file that fails with EACCES, say, is
  // reported and not passed over.
  if (!file.is_open() && error == ENOENT && !installed.empty()) {
    table.name = installed;
    file = files.Open(table.name, O_RDONLY, 0, error);
  }
  if (!file.is_open()) {
    // A missing table sets `error` but no failed operation.
    if (error != ENOENT) table.failed = Operation::kOpenStateTable;
    table.error = error;
    return table;
  }
  table.found = true;
  std::array<std::uint8_t, kStateSlots * kStateEntrySize> bytes;
  RoutedFile table_file(files, file);
  const ReadResult read = ReadFull(table_file, bytes);
  if (read.error != 0) {
    table.failed = Operation::kReadStateTable;
    table.error = read.error;
    return table;
  }
  if (const int close_error = files.Close(file); close_error != 0) {
    table.failed = Operation::kCloseStateTable;
    table.error = close_error;
    return table;
  }
  // Reached only after reading and closing succeeded, so a failure leaves `states` untouched. A
  // short file loads just the bytes read.
  states.Load(std::span(bytes).first(read.count));
  return table;
}

std::string StateTableNotFound(const std::string& installed) {
  std::string reason =
      std::string(std::strerror(ENOENT)) + "; looked for ./" + std::string(kStateTableFileName);
  if (!installed.empty()) reason += " and " + installed;
  return reason;
}

}  // namespace pvx
