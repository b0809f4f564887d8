// The doubts the report has of a label whose record the field rules built
// as they are meant to, but from a label that was likely written another
// way: a ZIP code of too few digits or with a ZIP+4 of the wrong shape, a
// name line written last name first or ending in a suffix, a phone number
// taken as text, a tab kept in a field, an address abroad, a ZIP code of
// another state. Each is told as a LabelDoubt of its own kind; the record is
// never changed.
#ifndef PVX_IMPORTER_RULES_LABEL_DOUBTS_H_
#define PVX_IMPORTER_RULES_LABEL_DOUBTS_H_

#include <string>
#include <string_view>
#include <vector>

#include "importer/rules/block_assembler.h"
#include "importer/rules/label_doubt.h"

namespace pvx {

// The kinds of doubt, as LabelDoubt::kind gives them; pvxin(1) lists them.
namespace doubt_kind {
// A name line that ends in a generational or professional suffix (Jr., PhD).
inline constexpr std::string_view kNameSuffix = "name-suffix";
// A name line holding a comma, as "Smith, John" writes the last name first.
inline constexpr std::string_view kNameComma = "name-comma";
// A line that looks like a phone number in a text field.
inline constexpr std::string_view kPhoneInText = "phone-in-text";
// A tab kept inside a field.
inline constexpr std::string_view kTabInField = "tab-in-field";
// The city line's ZIP code and a ZIP+4 behind a dash of other than four digits.
inline constexpr std::string_view kZip4Digits = "zip4-digits";
// The city line's ZIP code and its four-digit ZIP+4 parted by a blank.
inline constexpr std::string_view kZip4Blank = "zip4-blank";
// A ZIP code of three or four digits behind the state (leading zeros lost).
inline constexpr std::string_view kZipShort = "zip-short";
// A city line that ends in a state code with no ZIP code behind it.
inline constexpr std::string_view kStateNoZip = "state-no-zip";
// A ZIP code whose first three digits belong to other state codes than STATE.
inline constexpr std::string_view kZipState = "zip-state";
// A Canadian postal code ending the city line.
inline constexpr std::string_view kForeignPostal = "foreign-postal";
// A last line that names another country.
inline constexpr std::string_view kForeignCountry = "foreign-country";
}  // namespace doubt_kind

// Appends to `doubts` each doubt of the block that `assembler` completed
// last (which KeepLinesAsRead()), whose record BuildRecord() has just built:
// at most one of each kind but phone-in-text and tab-in-field (one a line), in the
// order of the list above. A label without
// a doubt costs no allocation. A new kind must be ruled out also where the
// report passes over the labels it finds quiet (pieces/short_block_report.h).
void FindLabelDoubts(const BlockAssembler& assembler, std::vector<LabelDoubt>& doubts);

// Whether `word` is one of the suffixes that may end a name line (Jr., PhD),
// written with or without its dots, in any case.
bool IsNameSuffix(std::string_view word);

// `text` in double quotes, as the report quotes a line: its tabs written as
// \t and its other control characters as \xNN.
std::string QuotedForReport(std::string_view text);

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_LABEL_DOUBTS_H_
