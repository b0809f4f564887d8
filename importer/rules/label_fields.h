// Taking one label block apart into the fields of a contact record: the
// reference path's field rules, on their tables in field_rules.h.
//
// The lines of a block are counted from the end: the name is always the first
// line, the city line always the last, and street, company and notes are
// counted backwards from the city line. Which line gives which field follows
// only from the number of lines (kLineRoles).
#ifndef PVX_IMPORTER_RULES_LABEL_FIELDS_H_
#define PVX_IMPORTER_RULES_LABEL_FIELDS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/contact_record.h"
#include "importer/rules/field_rules.h"
#include "importer/rules/state_table.h"

namespace pvx {

// What the field rules found amiss in a label while they filled its record:
// why it is marked, or what it lacks. Each rule adds its cause where it
// sets an error code or leaves a field blank, so a label that fits costs
// nothing beyond clearing the list.
enum class Cause : std::uint8_t {
  kTextCut,        // `field` held a text of `length` bytes, longer than its width
  kTooManyLines,   // more than 4 lines (error 1)
  kTooFewLines,    // fewer than 3 lines (error 2)
  kNoState,        // the city line gave no state and went whole into CITY (error 5)
  kNoZipCode,      // the city line gave no ZIP code: ZIP_CODE is blank
  kTooManyDigits,  // the city line ends in `length` digits, more than nine
};

struct LabelCause {
  Cause cause;
  Field field;         // kTextCut: the field that was cut
  std::size_t length;  // kTextCut: the text's length; kTooManyDigits: the digits
};

class LabelCauses {
 public:
  void Clear() { count_ = 0; }
  void Add(Cause cause, Field field = {}, std::size_t length = 0) {
    if (count_ < causes_.size()) causes_[count_++] = {cause, field, length};
  }
  bool empty() const { return count_ == 0; }
  std::span<const LabelCause> list() const { return {causes_.data(), count_}; }

 private:
  // Room for every cause one label can have: six fields cut, its line
  // count, the state and the ZIP code.
  std::array<LabelCause, 10> causes_{};
  std::size_t count_ = 0;
};

// LabelBlock: the importer's state for one label block (LabelLines,
// LineCount, ErrorCode, NewRecord), the block being turned into a record.
// Neither the lines nor the record are cleared between blocks: only
// LabelLines[0] to LabelLines[LineCount - 1] are read, and every field of
// NewRecord is written anew for each block.
struct LabelBlock {
  // Line k of the block (counted from 1) is LabelLines[k - 1]; each is normalised.
  std::array<std::string, kMaxLabelLines> LabelLines;
  int LineCount = 0;  // 1 to kMaxLabelLines
  int ErrorCode = kErrorNone;
  ContactRecord NewRecord{};
  // What BuildRecord() found amiss.
  LabelCauses Causes;
  // Where the block stood, as the block loop counts its lines: its first
  // line (from 1), and its lines, those beyond kMaxLabelLines included.
  std::uint64_t FirstLine = 0;
  std::size_t LinesRead = 0;
};

// BuildRecord: the record of one completed block. Fills `block.NewRecord`
// from `block.LabelLines[0..LineCount)`: the four extractors below, then
// LeadWord 0, PHONE ten blanks, the error code that the line count gives,
// which outweighs theirs (RecordError()), and the error marker in MAIL_LIST.
// Starts from ErrorCode kErrorNone and no cause, and leaves the record's code
// and every cause found in `block`.
void BuildRecord(LabelBlock& block, const StateTable& states);

// Writes MarkerOf(error_code) into MAIL_LIST, cut to its width and filled out with blanks.
void WriteErrorMarker(ContactRecord& record, int error_code);

// NormaliseLine: the line normaliser. Removes every comma and reduces every
// run of blanks to one blank, in place; DroppedByNormalising() is the same rule
// as a bit mask.
void NormaliseLine(std::string& line);
// Stores `line` into `slot` as NormaliseLine() leaves it, reading each byte of `line` once.
void StoreNormalisedLine(std::string& slot, std::string_view line);

// Whether every byte of `text` is a digit 0 to 9 (so true of an empty text).
bool AllDigits(std::string_view text);

// ParseCityStateZip: the city, state and ZIP line parser. Fills CITY, STATE,
// ZIP_CODE and ZIP4 from the last line; may set ErrorCode to 3 or 5.
// The ZIP code is the last five digits, or the five in front of a dash and the
// ZIP+4's four digits; a last word of nine digits is a ZIP code and a ZIP+4
// without their dash. The state is the word in front of the last blank when it
// has two characters, else the longest name of three words, two or one there
// that `states` holds; the city is what stands in front of the state.
void ParseCityStateZip(LabelBlock& block, const StateTable& states);
// ExtractStreet: fills STREET from the line before the city line; may set ErrorCode to 3.
void ExtractStreet(LabelBlock& block);
// A name line taken apart: the last word is the last name, everything in
// front of the last blank the first name. A blank at the very start does not
// split the line, and a line of one byte is a last name.
struct NameLineParts {
  std::string_view last_name;
  std::string_view first_name;
};
NameLineParts SplitNameLine(std::string_view name);
// ExtractName: fills LAST_NAME and FIRST_NAME from the first line, split at its last blank
// (SplitNameLine); may set ErrorCode to 3.
void ExtractName(LabelBlock& block);
// ExtractCompanyAndNotes: fills COMPANY and NOTES from the lines counted back from the street; may
// set ErrorCode to 3.
void ExtractCompanyAndNotes(LabelBlock& block);

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_LABEL_FIELDS_H_
