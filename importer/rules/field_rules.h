// The field rules' tables and constants, each stated once: which line of a
// label block fills which field, the error codes and their markers, which
// code outweighs which, the places of the ZIP code and the ZIP+4, the city
// line too short to take apart, and the bytes that trimming keeps and
// normalising drops, as bit masks of a line of at most 64 bytes and word by
// word of a longer one.
//
// BuildRecord() (label_fields.h), and so the generic converter, and the
// vector kernels' record filler (kernels/short_block_filler.h) all read them
// from here; the state-name key is StateKey() in state_table.h. Nothing here
// depends on an instruction set, and everything has internal linkage
// (constants, and `static constexpr` functions that use only builtins): each
// vector kernel compiles its own copy, and no copy is shared between object
// files compiled for different CPUs (the test kernel_objects_share_no_code).
#ifndef PVX_IMPORTER_RULES_FIELD_RULES_H_
#define PVX_IMPORTER_RULES_FIELD_RULES_H_

#include <cstddef>
#include <cstdint>

#include "common/contact_record.h"

namespace pvx {

// LabelLines holds this many lines of a block; later ones are dropped.
constexpr int kMaxLabelLines = 10;

// Error codes kept in the record's MAIL_LIST field as an asterisk and the digit.
constexpr int kErrorNone = 0;
constexpr int kErrorTooManyLines = 1;  // more than 4 lines
constexpr int kErrorTooFewLines = 2;   // fewer than 3 lines
constexpr int kErrorTextCut = 3;       // a text was longer than its field
constexpr int kErrorCityLine = 5;      // the city line gave no city and state

// ---------------------------------------------------------------------------
// Which line fills which field. The name is always the first line and the
// city line always the last; street, company and notes are counted back from
// the city line. Lines are counted from 0 here.

// The line that no field takes: the kernels keep an empty line at this place.
constexpr int kNoLine = kMaxLabelLines;

struct LineRoles {
  int name, street, company, notes;  // the line of each, or kNoLine
  int error;                         // the error code that the line count itself gives
};

static constexpr LineRoles RolesOfCount(int n) {
  return {n >= 2 ? 0 : kNoLine, n >= 2 ? n - 2 : kNoLine, n >= 4 ? n - 3 : kNoLine,
          n >= 5 ? n - 4 : kNoLine,
          n > 4   ? kErrorTooManyLines
          : n < 3 ? kErrorTooFewLines
                  : kErrorNone};
}

// The roles of a block of n lines (1 to kMaxLabelLines) are kLineRoles.of[n].
struct LineRoleTable {
  LineRoles of[kMaxLabelLines + 1];
};
constexpr LineRoleTable kLineRoles = [] {
  LineRoleTable table{};
  for (int n = 1; n <= kMaxLabelLines; ++n) table.of[n] = RolesOfCount(n);
  return table;
}();

// ---------------------------------------------------------------------------
// The record's error code and its marker.

// The line count's code outweighs a cut text, which outweighs a city line
// that did not fit.
static constexpr int RecordError(int count_error, bool text_cut, bool city_line_failed) {
  if (count_error != kErrorNone) return count_error;
  if (text_cut) return kErrorTextCut;
  return city_line_failed ? kErrorCityLine : kErrorNone;
}

// What MAIL_LIST begins with for an error code: nothing for 0 (or below),
// else "*" and the code's digits; the rest of the field is blank, and so is
// `text` behind the marker.
struct ErrorMarker {
  char text[12];
  std::size_t length;
};
static constexpr ErrorMarker MarkerOf(int code) {
  ErrorMarker marker{};
  for (char& byte : marker.text) byte = ' ';
  if (code <= 0) return marker;
  marker.text[0] = '*';
  int digits = 1;
  for (int rest = code / 10; rest > 0; rest /= 10) ++digits;
  marker.length = 1 + static_cast<std::size_t>(digits);
  for (int at = digits, rest = code; at > 0; --at, rest /= 10) {
    marker.text[at] = static_cast<char>('0' + rest % 10);
  }
  return marker;
}

// The error code of the marker that MarkerOf() made at the front of the
// `length` bytes from `bytes` (MAIL_LIST, or the marker alone): "*" and one
// to nine digits (as many as MAIL_LIST holds), then a blank or the end;
// kErrorNone for anything else. Bytes without a marker cost the one read first.
template <class Byte>
static constexpr int ErrorCodeOfMarker(const Byte* bytes, std::size_t length) {
  constexpr std::size_t kMostDigits = 9;
  if (length < 2 || bytes[0] != '*') return kErrorNone;
  int code = 0;
  std::size_t end = 1;
  for (; end < length && end <= kMostDigits && bytes[end] >= '0' && bytes[end] <= '9'; ++end) {
    code = code * 10 + (bytes[end] - '0');
  }
  const bool ended = end == length || bytes[end] == ' ';
  return end > 1 && ended ? code : kErrorNone;
}

// ---------------------------------------------------------------------------
// The city line's ZIP fields, read from fixed places at its end.

constexpr std::size_t kZipCodeDigits = kZipCode.width;
constexpr std::size_t kZip4Digits = kZip4.width;
// A ZIP+4 behind its ZIP code: a dash and its digits, the line's last bytes.
constexpr std::size_t kDashedZip4 = 1 + kZip4Digits;
// A last word of this many digits is a ZIP code and a ZIP+4 without their dash.
constexpr std::size_t kUndashedZipDigits = kZipCodeDigits + kZip4Digits;
static_assert(kZipCodeDigits == 5 && kZip4Digits == 4);

// Where the ZIP code begins, counted back from the line's end: in front of a
// dashed ZIP+4, or the last five bytes. A line shorter than that has no room
// for one.
static constexpr std::size_t ZipCodeFromEnd(bool dashed_zip4) {
  return kZipCodeDigits + (dashed_zip4 ? kDashedZip4 : 0);
}

// A city line this short records no blank and is not taken apart.
constexpr std::size_t kLongestUnparsedCityLine = 7;
// So a line that is taken apart has room for the dash of a ZIP+4.
static_assert(kLongestUnparsedCityLine >= kDashedZip4);

// ---------------------------------------------------------------------------
// Trimming and normalising a line as bit masks: bit i stands for byte i.
// NormaliseLine() (label_fields.h) is the same rule one byte at a time; the
// tests hold the forms together.

// The bytes that trimming keeps of a line of at most 64 bytes: from the first
// byte that is not blank to the last one. `not_blank` must not be 0.
static constexpr std::uint64_t TrimmedBytes(std::uint64_t not_blank) {
  const int first = __builtin_ctzll(not_blank);
  const int last = 63 - __builtin_clzll(not_blank);
  return (~std::uint64_t{0} << first) & (~std::uint64_t{0} >> (63 - last));
}

// The bytes that normalising drops of a word of 64 bytes of a trimmed line,
// given its blanks and commas: every comma, and every blank whose byte before
// it, passing over commas, is a blank. `blank_before` says that of the byte
// in front of the word (false for a line's first word); the next word's is
// set into `blank_before_next`. Adding a blank's mark to the run of commas
// right after it carries the mark to the byte behind the run, and out of the
// word when the run reaches its end.
struct DroppedBytes {
  std::uint64_t dropped;
  bool blank_before_next;
};
static constexpr DroppedBytes DroppedByNormalisingWord(std::uint64_t blanks, std::uint64_t commas,
                                                       bool blank_before) {
  const std::uint64_t after_blank = (blanks << 1) | std::uint64_t{blank_before};
  std::uint64_t carried = 0;
  const bool carried_out = __builtin_add_overflow(commas, after_blank & commas, &carried);
  const std::uint64_t after_blank_and_commas = (carried | after_blank) & ~commas;
  return {commas | (blanks & after_blank_and_commas), (blanks >> 63 != 0) || carried_out};
}

// The same for a line of at most 64 bytes, trimmed.
static constexpr std::uint64_t DroppedByNormalising(std::uint64_t blanks, std::uint64_t commas) {
  return DroppedByNormalisingWord(blanks, commas, false).dropped;
}

// Trimming and normalising a line of any length, a word of 64 bytes at a
// time from its first byte on, the words carrying what the next one needs:
// whether the line's text has begun (the blanks in front of it are trimmed)
// and the normalising carry. What a word keeps is final but for the blanks
// behind the line's last byte that is not blank: the line's text is the
// kept bytes up to that byte (KeptThrough()), so that of those blanks, of
// which normalising keeps one at most, none is left.
struct NormalisingCarry {
  bool in_text = false;       // a byte that is not blank came in an earlier word
  bool blank_before = false;  // DroppedByNormalisingWord()'s `blank_before`
};

// The bytes of a word that trimming its front and normalising keep. `blanks`
// and `commas` mark the word's blanks and commas, `in_line` its bytes that
// belong to the line (all but in its last word).
static constexpr std::uint64_t KeptOfWord(std::uint64_t blanks, std::uint64_t commas,
                                          std::uint64_t in_line, NormalisingCarry& carry) {
  const std::uint64_t not_blank = ~blanks & in_line;
  const std::uint64_t text = carry.in_text ? in_line
                             : not_blank == 0
                                 ? 0
                                 : in_line & (~std::uint64_t{0} << __builtin_ctzll(not_blank));
  const DroppedBytes dropped =
      DroppedByNormalisingWord(blanks & text, commas & text, carry.blank_before);
  carry.in_text = text != 0;
  carry.blank_before = dropped.blank_before_next;
  return text & ~dropped.dropped;
}

// Of the bytes `kept` of a word, those up to its last byte that is not
// blank (`not_blank`, not 0).
static constexpr std::uint64_t KeptThrough(std::uint64_t kept, std::uint64_t not_blank) {
  return kept & (~std::uint64_t{0} >> __builtin_clzll(not_blank));
}

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_FIELD_RULES_H_
