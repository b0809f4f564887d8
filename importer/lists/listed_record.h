// A contact of a contact list (formats/contact_list.h) made into a contact
// record, with the rules labels follow where a list leaves a choice: a full
// name split as a label's name line, a state's name turned into its code
// through the state-name table, a ZIP code with its ZIP+4 parted at the
// dash. Every text is fitted to its field; what had to be mended is noted,
// never lost in silence:
//   - a text longer than its field is cut to fit;
//   - a line end inside a text becomes a blank, and a NUL or a Ctrl-Z is
//     left out, since no label line holds them; other control characters
//     stay, as they do in labels;
//   - a telephone number is kept as its ten digits where it has ten (or
//     eleven, the first a 1), as pvxout writes it ("617-555-1234") or in any
//     other way; otherwise its text is fitted as it stands.
// Trailing blanks are no part of a text (a field is filled out with blanks
// anyway), so they never count as cut.
#ifndef PVX_IMPORTER_LISTS_LISTED_RECORD_H_
#define PVX_IMPORTER_LISTS_LISTED_RECORD_H_

#include <string>
#include <vector>

#include "common/contact_record.h"
#include "formats/contact_list.h"
#include "importer/rules/state_table.h"

namespace pvx {

// What was mended of one part: the part's place in the file
// (ListedContact::where) and the words the report says of it.
struct ListedNote {
  std::string where;
  std::string words;  // "NOTES cut to its 60 bytes from 75"
};

// Fills every byte of `record` from `contact`: the lead word 0, each field
// from its part, blank where the list gives none. Appends to `notes` what
// was mended, one note each.
void BuildListedRecord(const ListedContact& contact, const StateTable& states,
                       ContactRecord& record, std::vector<ListedNote>& notes);

}  // namespace pvx

#endif  // PVX_IMPORTER_LISTS_LISTED_RECORD_H_
