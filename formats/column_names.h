// The names by which a contact list's header row (a CSV table's, a
// workbook's) gives its columns: pvxout's own (LAST_NAME, ZIP_CODE, ...) and
// those of the common exports of address books (Google Contacts, Outlook,
// Apple) and of hand-typed sheets ("Surname", "Postcode", "Address line 2").
// A name is compared with case, blanks and punctuation left out, so that
// "ZIP_CODE", "Zip code" and "zip-code" are one name.
#ifndef PVX_FORMATS_COLUMN_NAMES_H_
#define PVX_FORMATS_COLUMN_NAMES_H_

#include <optional>
#include <string>
#include <string_view>

#include "formats/contact_list.h"

namespace pvx {

// What a column holds of a contact.
struct ColumnMeaning {
  ContactPart part;
  // Empty for a column that is one of the part's columns ("Home Phone",
  // "Business Phone"): the part takes the first of them that is filled, in
  // the order of the columns. Otherwise the column goes on the part, put
  // behind it with these bytes between when both are filled: a middle name
  // behind the first name with a blank, a second street line behind the
  // first with ", ".
  std::string_view joined_by;
};

// `name` with every byte but a letter or a digit of ASCII left out, and its
// capitals made small: "Address 1 - Street" is "address1street".
std::string NormalisedColumnName(std::string_view name);

// What the column named `name` holds; nullopt for a name that names no part.
std::optional<ColumnMeaning> MeaningOfColumn(std::string_view name);

}  // namespace pvx

#endif  // PVX_FORMATS_COLUMN_NAMES_H_
