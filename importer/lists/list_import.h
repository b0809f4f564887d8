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

// The most threads that make a chunked list's records: each holds a chunk of
// contacts in flight (some hundreds of KiB), so that more would take memory
// for little gain; the making of records is what bounds a run on fewer.
inline constexpr int kMostListWorkers = 16;
// The threads that make a chunked list's records on `cpus` CPUs: none on
// one, else one a CPU, at most kMostListWorkers.
int ListWorkersFor(int cpus);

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
//
// On `cpus` above 1, a list that can be read in chunks
// (ContactListReader::chunked()) is read on a thread of its own, and
// ListWorkersFor(cpus) threads make the contacts and records of its chunks
// while the calling thread writes the chunks before them, in order; the
// records, the report and the result are those of a run on one CPU, which is
// also what is done when no thread can be started; after a failed write,
// though, the list's counts of contacts passed over may be short.
ImportResult ImportList(ContactListReader& list, const StateTable& states,
                        std::int64_t whole_records, BufferedWriter& records, ProgressRow& progress,
                        LabelReport* report, int cpus = 1);

}  // namespace pvx

#endif  // PVX_IMPORTER_LISTS_LIST_IMPORT_H_
