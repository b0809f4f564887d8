// A contact record as the lines of its printed address label: the name, the
// company, the notes, the street, then the city line, blank lines left out.
// Label text for pvxin (labels/label_file.h) keeps every line in the places
// pvxin reads them from instead, blank ones too.
#ifndef PVX_FORMATS_PDF_ADDRESS_BLOCK_H_
#define PVX_FORMATS_PDF_ADDRESS_BLOCK_H_

#include <cstddef>
#include <string>
#include <vector>

#include "formats/contact_text.h"

namespace pvx {

// The most lines an address block has.
inline constexpr std::size_t kAddressBlockMostLines = 5;

// Sets `lines` to the address block of the record that `text` holds
// (ContactText::Load), in UTF-8: "FIRST_NAME LAST_NAME", COMPANY, NOTES,
// STREET and "CITY STATE ZIP_CODE-ZIP4", each without the lines and words
// that are blank (ZIP4 alone where there is no ZIP code); a record of blanks
// only has no lines. Reuses the strings of `lines`.
void AddressBlockLines(ContactText& text, std::vector<std::string>& lines);

}  // namespace pvx

#endif  // PVX_FORMATS_PDF_ADDRESS_BLOCK_H_
