// The US postal state codes: the states, DC, the territories, the freely
// associated states and the armed forces' codes, listed once in
// data/states.txt together with the state-name table.
#ifndef PVX_IMPORTER_RULES_STATE_CODES_H_
#define PVX_IMPORTER_RULES_STATE_CODES_H_

#include <string_view>

namespace pvx {

// Whether `code` is one of them, in capitals as the postal service writes them.
bool IsUsStateCode(std::string_view code);

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_STATE_CODES_H_
