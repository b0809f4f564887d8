// The three-digit ZIP code prefixes of each US postal state code, listed in
// data/zip_prefixes.txt (from a public list of every ZIP code and its state)
// and compiled in, so that a ZIP code can be told from its state's.
#ifndef PVX_IMPORTER_RULES_ZIP_PREFIXES_H_
#define PVX_IMPORTER_RULES_ZIP_PREFIXES_H_

#include <string_view>

namespace pvx {

// The state codes whose ZIP codes begin with the three digits `prefix`, back
// to back in the order of the alphabet ("CTNY" for 063); empty for a prefix
// that the list gives no state code, and for anything but three digits.
std::string_view StateCodesOfZipPrefix(std::string_view prefix);

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_ZIP_PREFIXES_H_
