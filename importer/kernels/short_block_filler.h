// The vector kernels' record filler, one for every instruction set: the
// record of a complete block of kept lines, filled with few branches by the
// field rules of rules/field_rules.h, byte for byte the record that
// BuildRecord() gives. The instruction set hands in the primitives that
// store and compare (short_blocks_generic.h); the rules are all here.
#ifndef PVX_IMPORTER_KERNELS_SHORT_BLOCK_FILLER_H_
#define PVX_IMPORTER_KERNELS_SHORT_BLOCK_FILLER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/contact_record.h"
#include "importer/kernels/kept_lines.h"
#include "importer/rules/field_rules.h"
#include "importer/rules/state_table.h"

namespace pvx {
namespace {

static_assert(kFirstName.width == kLastName.width && kCity.width == kLastName.width &&
              kStateNameWidth == kLastName.width);

// Each error code's marker, as the filler copies it over MAIL_LIST's blanks.
struct MarkerTable {
  ErrorMarker of[kErrorCityLine + 1];
};
constexpr MarkerTable kMarkers = [] {
  MarkerTable table{};
  for (int code = 0; code <= kErrorCityLine; ++code) table.of[code] = MarkerOf(code);
  return table;
}();
constexpr std::size_t kMarkerBytes = 2;
static_assert(MarkerOf(kErrorCityLine).length == kMarkerBytes);

// What the city line gives: ParseCityStateZip()'s rules on a KeptLine. The
// fields that it leaves blank point to blanks.
struct CityFields {
  std::size_t city_length;       // the line's bytes that go to CITY, cut to its width
  const std::uint8_t* state;     // two bytes
  const std::uint8_t* zip_code;  // five bytes
  const std::uint8_t* zip4;      // four bytes
  bool fallback;                 // the whole line went to CITY: error 5
  bool cut;                      // the city was cut: error 3
};

template <class Isa>
class RecordFiller {
 public:
  explicit RecordFiller(const StateIndex& states) : states_(states) {}

  // Fills the record of `block` at block.record.
  void FillRecord(const KeptBlock& block) const {
    if (!Isa::kSpillsPastRecord || block.spill_room) {
      Fill(block, block.record);
      return;
    }
    alignas(64) std::uint8_t spare[kRecordSize + 64];
    Fill(block, spare);
    std::memcpy(block.record, spare, kRecordSize);
  }

 private:
  // Copies the first `width` bytes of `text` (`length` long) into the field at
  // `field`, and returns whether the text was cut.
  template <std::size_t kWidth>
  static bool Fit(std::uint8_t* field, const std::uint8_t* text, std::size_t length) {
    Isa::template Put<kWidth>(field, text, length < kWidth ? length : kWidth);
    return length > kWidth;
  }

  // Whether the `count` bytes from `at` are all marked in `mask`.
  static bool AllMarked(std::uint64_t mask, std::size_t at, std::size_t count) {
    return ((mask >> at) & LowBits(count)) == LowBits(count);
  }

  void Fill(const KeptBlock& block, std::uint8_t* record) const;
  CityFields ReadCityLine(const KeptLine& line) const;
  const std::uint8_t* FindState(const std::uint8_t* candidate, std::size_t length) const;

  const StateIndex& states_;
};

template <class Isa>
void RecordFiller<Isa>::Fill(const KeptBlock& block, std::uint8_t* record) const {
  const int n = block.count;
  const KeptLine* const lines = block.lines;
  const LineRoles& roles = kLineRoles.of[n];
  const KeptLine& name = lines[roles.name];
  const KeptLine& street = lines[roles.street];
  const KeptLine& company = lines[roles.company];
  const KeptLine& notes = lines[roles.notes];
  const CityFields city = ReadCityLine(lines[n - 1]);
  // The last name is the name's last word; the first name what stands in
  // front of its last blank, unless that blank is its first byte. A long
  // name's last blank is among its last bytes, or it has none.
  const std::size_t name_blank =
      name.tail_from + static_cast<std::size_t>(LastBit(name.blanks | 1));
  const std::size_t last_name_from = name_blank > 0 ? name_blank + 1 : 0;
  const std::uint8_t* const last_name = name.tail + (last_name_from - name.tail_from);

  // Each field written after the ones in front of it, which may spill into it.
  Isa::PutTemplate(record);
  bool cut = city.cut | (street.length > kStreet.width);
  cut |= Fit<kLastName.width>(record + kLastName.offset, last_name, name.length - last_name_from);
  cut |= Fit<kFirstName.width>(record + kFirstName.offset, name.bytes, name_blank);
  cut |= Fit<kCompany.width>(record + kCompany.offset, company.bytes, company.length);
  cut |= Fit<kNotes.width>(record + kNotes.offset, notes.bytes, notes.length);
  const int error = RecordError(roles.error, cut, city.fallback);
  std::memcpy(record + kMailList.offset, kMarkers.of[error].text, kMarkerBytes);
  Fit<kStreet.width>(record + kStreet.offset, street.bytes, street.length);
  Fit<kCity.width>(record + kCity.offset, lines[n - 1].bytes, city.city_length);
  std::memcpy(record + kState.offset, city.state, kState.width);
  std::memcpy(record + kZipCode.offset, city.zip_code, kZipCode.width);
  std::memcpy(record + kZip4.offset, city.zip4, kZip4.width);
}

// The line is read from its last bytes, `text`, `length` of them, where its
// last blank lies when it has one. A long line's blank there stands more
// than kStateNameWidth bytes into them (short_block_walker.h), so that no name
// of the table begins in front of them, and the blanks in front of them
// change nothing.
template <class Isa>
CityFields RecordFiller<Isa>::ReadCityLine(const KeptLine& line) const {
  const std::uint8_t* const text = line.tail;
  const std::size_t length = line.length - line.tail_from;
  CityFields city{line.length, kNoText, kNoText, kNoText, true, false};
  if (line.length <= kLongestUnparsedCityLine || line.blanks == 0) return city;
  const std::uint64_t digits = Isa::Digits(text);
  const bool dashed_zip4 =
      text[length - kDashedZip4] == '-' && AllMarked(digits, length - kZip4Digits, kZip4Digits);
  const std::size_t zip_from_end = ZipCodeFromEnd(dashed_zip4);
  // Short-circuit: without room for the ZIP code its place would lie before the line.
  const bool zip_code =
      zip_from_end <= length && AllMarked(digits, length - zip_from_end, kZipCodeDigits);
  city.zip4 = dashed_zip4 ? text + length - kZip4Digits : kNoText;
  city.zip_code = zip_code ? text + length - zip_from_end : kNoText;
  // A ZIP code and its ZIP+4 without the dash: the last word, all digits.
  const std::size_t last_word = length - 1 - static_cast<std::size_t>(LastBit(line.blanks));
  if (last_word == kUndashedZipDigits &&
      AllMarked(digits, length - kUndashedZipDigits, kUndashedZipDigits)) {
    city.zip_code = text + length - kUndashedZipDigits;
    city.zip4 = text + length - kZip4Digits;
  }
  const int blank_count = __builtin_popcountll(line.blanks);
  if (blank_count < 2) return city;
  // The last blank, and the three in front of it, the nearest first (those
  // beyond the line's blanks are not looked at).
  int before[3];
  Isa::BlanksBefore(line.blanks, blank_count, before);
  const int last = LastBit(line.blanks);
  // A word of two characters is the state as it stands; else the longest
  // name of three words, two or one that the table holds.
  int front = before[0];
  if (last - front - 1 == static_cast<int>(kState.width)) {
    city.state = text + front + 1;
  } else {
    const std::uint8_t* state = nullptr;
    for (int words = blank_count - 1 < 3 ? blank_count - 1 : 3; words > 0 && !state; --words) {
      front = before[words - 1];
      state = FindState(text + front + 1, static_cast<std::size_t>(last - front - 1));
    }
    if (!state) return city;
    city.state = state;
  }
  // The city keeps the blank in front of the state, which counts toward its width.
  city.city_length = line.tail_from + static_cast<std::size_t>(front + 1);
  city.fallback = false;
  city.cut = city.city_length > kCity.width;
  return city;
}

template <class Isa>
const std::uint8_t* RecordFiller<Isa>::FindState(const std::uint8_t* candidate,
                                                 std::size_t length) const {
  if (length > kStateNameWidth) return nullptr;
  const int key = StateKey(length, candidate[0]);
  if (states_.first_of_key[key] == states_.first_of_key[key + 1]) return nullptr;
  std::uint64_t upper[3];
  Isa::UpperName(candidate, length, upper);
  return FindStateName(states_, key, upper);
}

}  // namespace
}  // namespace pvx

#endif  // PVX_IMPORTER_KERNELS_SHORT_BLOCK_FILLER_H_
