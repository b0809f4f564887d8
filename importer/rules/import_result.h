// How an import of labels ended, told alike by the plain way
// (label_importer.h) and the way in pieces (pieces/piece_import.h), and how
// an import of a contact list ended (lists/list_import.h).
#ifndef PVX_IMPORTER_RULES_IMPORT_RESULT_H_
#define PVX_IMPORTER_RULES_IMPORT_RESULT_H_

#include <cerrno>
#include <cstdint>

#include "importer/rules/marker_tally.h"

namespace pvx {

// What a read of the input fails with when the reading was stopped (a stop
// signal during a run from a stream): the labels ended by a blank line so
// far, or the contacts read whole, are converted, and what follows is dropped.
inline constexpr int kReadingStopped = ECANCELED;

enum class ImportStatus {
  kDone,
  kReadFailed,     // reading the labels failed; `error` holds the errno value
  kLineTooLong,    // a label line was longer than kMaxLineLength
  kWriteFailed,    // appending a record failed; `error` holds the errno value
  kListMalformed,  // a contact list that its reader cannot read on
};

struct ImportResult {
  ImportStatus status = ImportStatus::kDone;
  int error = 0;
  // The number of the last record written, or the first record number less
  // one when none was written.
  std::int64_t record_number = 0;
  // The records written, counted by their markers.
  MarkerTally marked{};
  // Of a contact list: the contacts of which something was mended and noted.
  std::uint64_t noted = 0;
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_IMPORT_RESULT_H_
