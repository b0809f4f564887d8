// How an import of labels ended, told alike by the plain way
// (label_importer.h) and the way in pieces (pieces/piece_import.h).
#ifndef PVX_IMPORTER_RULES_IMPORT_RESULT_H_
#define PVX_IMPORTER_RULES_IMPORT_RESULT_H_

#include <cstdint>

#include "importer/rules/marker_tally.h"

namespace pvx {

enum class ImportStatus {
  kDone,
  kReadFailed,   // reading the labels failed; `error` holds the errno value
  kLineTooLong,  // a label line was longer than kMaxLineLength
  kWriteFailed,  // appending a record failed; `error` holds the errno value
};

struct ImportResult {
  ImportStatus status = ImportStatus::kDone;
  int error = 0;
  // The number of the last record written, or the first record number less
  // one when none was written.
  std::int64_t record_number = 0;
  // The records written, counted by their markers.
  MarkerTally marked{};
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_IMPORT_RESULT_H_
