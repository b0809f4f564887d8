#include "importer/rules/label_fields.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "common/byte_scan.h"
#include "common/little_endian.h"
#include "importer/rules/label_text.h"

namespace pvx {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Line k of the block, counted from 1.
std::string_view Line(const LabelBlock& block, int k) { return block.LabelLines[k - 1]; }

// Stores `text` into `field`; a text cut to the field's width marks the record with error 3.
void Fit(LabelBlock& block, Field field, std::string_view text) {
  if (!StoreText(block.NewRecord, field, text)) {
    block.ErrorCode = kErrorTextCut;
    block.Causes.Add(Cause::kTextCut, field, text.size());
  }
}

void Blank(LabelBlock& block, Field field) { StoreText(block.NewRecord, field, {}); }

// The city line that cannot be taken apart goes whole into CITY. A cut here is
// not error 3, as the record already carries error 5, but it is a cause.
void CityLineFallback(LabelBlock& block, std::string_view line) {
  block.ErrorCode = kErrorCityLine;
  block.Causes.Add(Cause::kNoState);
  if (!StoreText(block.NewRecord, kCity, line))
    block.Causes.Add(Cause::kTextCut, kCity, line.size());
  Blank(block, kState);
}

void NoZipCode(LabelBlock& block) {
  Blank(block, kZipCode);
  block.Causes.Add(Cause::kNoZipCode);
}

// The place of the first byte that normalising changes or drops: a comma, or
// a blank right after a blank (marked at the first of the two). The line's
// size when there is none.
std::size_t FirstChange(std::string_view line) {
  const char* const bytes = line.data();
  std::size_t i = 0;
  // A word and the word one byte further on: a blank in the same place of both is a pair.
  for (; i + kWordBytes < line.size(); i += kWordBytes) {
    const std::uint64_t word = LoadWord(bytes + i);
    const std::uint64_t pairs =
        BytesEqual(word, kBlank) & BytesEqual(LoadWord(bytes + i + 1), kBlank);
    const std::uint64_t marks = BytesEqual(word, ',') | pairs;
    if (marks != 0) return i + FirstMarkedByte(marks);
  }
  for (; i < line.size(); ++i) {
    if (bytes[i] == ',' || (bytes[i] == kBlank && i + 1 < line.size() && bytes[i + 1] == kBlank)) {
      return i;
    }
  }
  return line.size();
}

// Writes `line` with every comma removed and every run of blanks reduced to
// one blank to `out`, which is line.data() itself or room for line.size()
// bytes elsewhere; returns the number of bytes written. The result is never
// longer than the line, so `out` never passes the byte being read.
std::size_t Normalise(std::string_view line, char* out) {
  // Most lines hold neither a comma nor two blanks in a row, and are copied as they are.
  std::size_t written = FirstChange(line);
  if (out != line.data()) std::memcpy(out, line.data(), written);
  // Every byte is written and only the kept ones move `written` on: blanks and
  // commas fall where the text puts them, so branching on them would mostly guess wrong.
  bool blank_allowed = written == 0 || line[written - 1] != kBlank;
  for (std::size_t in = written; in < line.size(); ++in) {
    const char c = line[in];
    const bool blank = c == kBlank;
    const bool kept = c != ',' && (blank_allowed || !blank);
    out[written] = c;
    written += kept;
    blank_allowed = kept ? !blank : blank_allowed;
  }
  return written;
}

// The blanks of a city line that ParseCityStateZip() needs, whatever the
// length of the line: how many there are, up to four, and the positions
// (counted from 1) of the last four, the last one first.
struct LastBlanks {
  std::size_t count = 0;
  std::array<std::size_t, 4> at{};
};

LastBlanks FindLastBlanks(std::string_view line) {
  LastBlanks blanks;
  if (line.size() <= kLongestUnparsedCityLine) return blanks;
  for (std::size_t end = line.size(); blanks.count < blanks.at.size();) {
    const std::size_t blank = line.rfind(kBlank, end - 1);
    if (blank == std::string_view::npos) break;
    blanks.at[blanks.count++] = blank + 1;
    if (blank == 0) break;
    end = blank;
  }
  return blanks;
}

// Fills ZIP4 and ZIP_CODE from their fixed places at the end of `line`, which
// is longer than kLongestUnparsedCityLine, whatever stands in front of them;
// `last_word` is what follows the line's last blank.
void ReadZipFields(LabelBlock& block, std::string_view line, std::string_view last_word) {
  if (last_word.size() >= kUndashedZipDigits && AllDigits(last_word)) {
    if (last_word.size() == kUndashedZipDigits) {
      // A ZIP code and its ZIP+4 written without the dash.
      StoreText(block.NewRecord, kZipCode, last_word.substr(0, kZipCodeDigits));
      StoreText(block.NewRecord, kZip4, last_word.substr(kZipCodeDigits));
      return;
    }
    block.Causes.Add(Cause::kTooManyDigits, {}, last_word.size());
  }
  const std::size_t length = line.size();
  const bool dashed_zip4 =
      line[length - kDashedZip4] == '-' && AllDigits(line.substr(length - kZip4Digits));
  if (dashed_zip4) {
    StoreText(block.NewRecord, kZip4, line.substr(length - kZip4Digits));
  } else {
    Blank(block, kZip4);
  }
  const std::size_t from_end = ZipCodeFromEnd(dashed_zip4);
  if (from_end <= length && AllDigits(line.substr(length - from_end, kZipCodeDigits))) {
    StoreText(block.NewRecord, kZipCode, line.substr(length - from_end, kZipCodeDigits));
  } else {
    NoZipCode(block);
  }
}

// Fills STATE from the words in front of the last blank of `line`, which has
// two blanks at least, and returns the position (from 1) where the state
// begins; nothing when no state is recognised. A word of two characters is
// taken as it stands; otherwise the longest name in the state table wins,
// three words, then two, then one, so that "West Virginia" is not read as
// "Virginia" with a city ending in "West".
std::optional<std::size_t> RecogniseState(LabelBlock& block, std::string_view line,
                                          const LastBlanks& blanks, const StateTable& states) {
  const std::size_t last = blanks.at[0];
  const std::size_t second_last = blanks.at[1];
  if (last - second_last - 1 == kState.width) {
    StoreText(block.NewRecord, kState, line.substr(second_last, kState.width));
    return second_last + 1;
  }
  for (std::size_t words = blanks.at.size() - 1; words > 0; --words) {
    if (blanks.count <= words) continue;
    // The candidate runs from the blank in front of its first word to the last blank.
    const std::size_t front = blanks.at[words];
    if (states.LookUpState(line.substr(front, last - front - 1), block.NewRecord)) {
      return front + 1;
    }
  }
  return std::nullopt;
}

}  // namespace

bool AllDigits(std::string_view text) {
  for (const char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

void NormaliseLine(std::string& line) { line.resize(Normalise(line, line.data())); }

void StoreNormalisedLine(std::string& slot, std::string_view line) {
  slot.resize(line.size());
  slot.resize(Normalise(line, slot.data()));
}

void ParseCityStateZip(LabelBlock& block, const StateTable& states) {
  const std::string_view line = Line(block, block.LineCount);
  const LastBlanks blanks = FindLastBlanks(line);
  if (blanks.count == 0) {
    CityLineFallback(block, line);
    NoZipCode(block);
    Blank(block, kZip4);
    return;
  }
  ReadZipFields(block, line, line.substr(blanks.at[0]));
  const std::optional<std::size_t> state_start =
      blanks.count >= 2 ? RecogniseState(block, line, blanks, states) : std::nullopt;
  if (!state_start) {
    CityLineFallback(block, line);
    return;
  }
  // The city keeps the blank in front of the state, and that blank counts toward its width.
  Fit(block, kCity, line.substr(0, *state_start - 1));
}

void ExtractStreet(LabelBlock& block) {
  const int street = kLineRoles.of[block.LineCount].street;
  if (street != kNoLine) {
    Fit(block, kStreet, block.LabelLines[street]);
  } else {
    Blank(block, kStreet);
  }
}

NameLineParts SplitNameLine(std::string_view name) {
  if (name.size() <= 1) return {name, {}};
  const std::size_t p = name.rfind(kBlank) + 1;  // from 1; 0 without a blank
  if (p < 2) return {name, {}};
  return {name.substr(p), name.substr(0, p - 1)};
}

void ExtractName(LabelBlock& block) {
  // A block of one line has only its city line.
  const int name_line = kLineRoles.of[block.LineCount].name;
  if (name_line == kNoLine) {
    Blank(block, kLastName);
    Blank(block, kFirstName);
    return;
  }
  const auto [last_name, first_name] = SplitNameLine(block.LabelLines[name_line]);
  Fit(block, kLastName, last_name);
  if (first_name.empty()) {
    Blank(block, kFirstName);
  } else {
    Fit(block, kFirstName, first_name);
  }
}

void ExtractCompanyAndNotes(LabelBlock& block) {
  const LineRoles& roles = kLineRoles.of[block.LineCount];
  for (const auto& [field, line] : {std::pair{kCompany, roles.company}, {kNotes, roles.notes}}) {
    if (line != kNoLine) {
      Fit(block, field, block.LabelLines[line]);
    } else {
      Blank(block, field);
    }
  }
}

void WriteErrorMarker(ContactRecord& record, int error_code) {
  const ErrorMarker marker = MarkerOf(error_code);
  StoreText(record, kMailList, std::string_view(marker.text, marker.length));
}

void BuildRecord(LabelBlock& block, const StateTable& states) {
  block.ErrorCode = kErrorNone;
  block.Causes.Clear();
  ParseCityStateZip(block, states);
  ExtractStreet(block);
  ExtractName(block);
  ExtractCompanyAndNotes(block);
  EncodeFixed16(block.NewRecord.data(), 0);
  StoreText(block.NewRecord, kPhone, {});
  // The extractors leave 3 for a cut text over 5 for a city line that did not fit.
  const int count_error = kLineRoles.of[block.LineCount].error;
  if (count_error == kErrorTooManyLines) block.Causes.Add(Cause::kTooManyLines);
  if (count_error == kErrorTooFewLines) block.Causes.Add(Cause::kTooFewLines);
  block.ErrorCode =
      RecordError(count_error, block.ErrorCode == kErrorTextCut, block.ErrorCode == kErrorCityLine);
  WriteErrorMarker(block.NewRecord, block.ErrorCode);
}

}  // namespace pvx
