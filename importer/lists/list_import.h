// The contacts of a contact list appended as contact records, one a contact,
// in the order of the list.
#ifndef PVX_IMPORTER_LISTS_LIST_IMPORT_H_
#define PVX_IMPORTER_LISTS_LIST_IMPORT_H_

#include <cstdint>

#include "common/buffered_io.h"
#include "common/console.h"
#include "formats/contact_list.h"
#include "importer/rules/import_result.h"
#include "importer/rules/label_report.h"
#include "importer/rules/state_table.h"

namespace pvx {

// Reads every contact of `list` and appends its record (BuildListedRecord)
// to `records`, which holds `whole_records` records before them; each
// record's number is shown on `progress` once it is appended. `report`,
// when given, is told what was mended of each contact, where the list held
// it, and counts the records. Stops at the first failed append
// (kWriteFailed), and where the list cannot be read: a failed read
// (kReadFailed, with its errno; a reading stopped, kReadingStopped, ends the
// import as the end of the list does) or a list its reader finds malformed
// (kListMalformed: list.malformed() says why). The result's record number
// is that of the last record appended. Memory stays the same whatever the
// length of the list.
ImportResult ImportList(ContactListReader& list, const StateTable& states,
                        std::int64_t whole_records, BufferedWriter& records, ProgressRow& progress,
                        LabelReport* report);

}  // namespace pvx

#endif  // PVX_IMPORTER_LISTS_LIST_IMPORT_H_
