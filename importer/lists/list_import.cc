#include "importer/lists/list_import.h"

#include <string>
#include <vector>

#include "importer/lists/listed_record.h"

namespace pvx {

ImportResult ImportList(ContactListReader& list, const StateTable& states,
                        std::int64_t whole_records, BufferedWriter& records, ProgressRow& progress,
                        LabelReport* report) {
  ImportResult result{ImportStatus::kDone, 0, whole_records};
  ListedContact contact;
  ContactRecord record;
  std::vector<ListedNote> notes;
  while (list.Next(contact)) {
    notes.clear();
    BuildListedRecord(contact, states, record, notes);
    if (const int error = records.Append(record); error != 0) {
      result.status = ImportStatus::kWriteFailed;
      result.error = error;
      return result;
    }
    ++result.record_number;
    result.marked.CountRecords(record);
    if (!notes.empty() || !contact.notes.empty()) ++result.noted;
    if (report) {
      report->CountRecords(record);
      for (const std::string& words : contact.notes) {
        report->NoteAt(contact.start, result.record_number, words);
      }
      for (const ListedNote& note : notes) {
        report->NoteAt(note.where, result.record_number, note.words);
      }
    }
    progress.Show(static_cast<std::uint64_t>(result.record_number));
  }
  // A stop keeps every contact read whole.
  if (list.error() != 0 && list.error() != kReadingStopped) {
    result.status = ImportStatus::kReadFailed;
    result.error = list.error();
  } else if (!list.malformed().empty()) {
    result.status = ImportStatus::kListMalformed;
  }
  return result;
}

}  // namespace pvx
