// What the vector kernels share: the lines of a piece found from bit masks,
// the blocks they make, and each block's record, filled with few branches.
// Included only by short_blocks_avx2.cc and short_blocks_avx512.cc, which are
// compiled for their own instruction sets and hand in their primitives as
// `Isa`:
//
//   Isa::kSpillsPastRecord   whether Put() may write a byte past the record
//   Isa::FindLineEnds(p)     the LineEnds of the 64 bytes from p, the line
//                            ends not yet cleared of the LFs after a CR; the
//                            byte after them is read too
//   Isa::FindBlanksAndCommas(line)
//                            the LineMasks of the 64 bytes from `line`
//   Isa::Compress(out, line, keep, blanks)
//                            the bytes of `line` that `keep` marks, in order,
//                            stored at `out` (128 bytes), as a KeptLine whose
//                            blanks are those of `blanks` that are kept
//   Isa::PutTemplate(record) a record of blanks with the lead word 0
//   Isa::Put<kWidth>(field, text, count)
//                            the first `count` (<= kWidth) bytes of `text`
//                            into the field, whose other bytes the template
//                            left blank; may write blanks up to 64 bytes on
//   Isa::Digits(text)        the digits among the 64 bytes from `text`, as a mask
//   Isa::BlanksBefore(blanks, count, before)
//                            the places of the three blanks in front of the
//                            last one of `blanks` (`count` of them), the
//                            nearest first; what `count` leaves out is any
//   Isa::UpperName(text, length, words)
//                            the `length` (<= 20) bytes of `text` in upper
//                            case, zero-filled to 24 bytes, as three words
//
// Text that the primitives are given is readable for 64 bytes after the
// place they read from. Everything here has internal linkage and calls no
// inline function of another file: the one copy of such a function that the
// linker keeps might be the one compiled here, for a CPU that the program's
// machine may lack. (The test kernel_objects_share_no_code checks the object files.)
#ifndef PVX_IMPORTER_KERNELS_SHORT_BLOCKS_BODY_H_
#define PVX_IMPORTER_KERNELS_SHORT_BLOCKS_BODY_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/contact_record.h"
#include "importer/kernels/short_blocks.h"
#include "importer/rules/label_fields.h"
#include "importer/rules/label_text.h"
#include "importer/rules/state_table.h"

namespace pvx {
namespace {

// Bit i of each mask stands for byte i of 64.
struct LineEnds {
  std::uint64_t ends;   // where a line ends: a NUL, a Ctrl-Z, a CR, an LF not after a CR
  std::uint64_t cr_lf;  // the CRs that an LF follows
};
struct LineMasks {
  std::uint64_t blanks;
  std::uint64_t commas;
};

// A line kept in the open block: its bytes trimmed and normalised, at most
// 63, and its blanks.
struct KeptLine {
  const std::uint8_t* bytes;
  std::size_t length;
  std::uint64_t blanks;
};

// A line is taken only when this many bytes from its start lie in the piece:
// its 64 bytes, and 64 more that a primitive may read from its last byte.
constexpr std::size_t kReach = 128;
// Bytes classified at once, in words of 64.
constexpr std::size_t kWindowWords = 64;

// The text of the fields that no line fills: blanks, then nothing to read.
alignas(64) constexpr std::uint8_t kNoText[128] = {' ', ' ', ' ', ' ', ' '};

static_assert(kFirstName.width == kLastName.width && kCity.width == kLastName.width &&
              kStateNameWidth == kLastName.width);
constexpr int kKeptLines = kMaxLabelLines;

// For each line count (0 to kKeptLines): the lines, counted from 0, that
// fill the name, the street, the company and the notes, kKeptLines for none;
// and the error code that the count itself gives.
struct CountRules {
  int name, street, company, notes;
  int error;
};
struct CountRuleTable {
  CountRules by_count[kKeptLines + 1];
};
constexpr CountRuleTable kCountRules = [] {
  CountRuleTable table{};
  for (int n = 1; n <= kKeptLines; ++n) {
    table.by_count[n] = {n >= 2 ? 0 : kKeptLines, n >= 2 ? n - 2 : kKeptLines,
                         n >= 4 ? n - 3 : kKeptLines, n >= 5 ? n - 4 : kKeptLines,
                         n > 4   ? kErrorTooManyLines
                         : n < 3 ? kErrorTooFewLines
                                 : kErrorNone};
  }
  return table;
}();

// MAIL_LIST's first two bytes for each error code.
constexpr std::uint8_t kMarkers[kErrorCityLine + 1][2] = {{' ', ' '}, {'*', '1'}, {'*', '2'},
                                                          {'*', '3'}, {' ', ' '}, {'*', '5'}};

inline int LastBit(std::uint64_t mask) { return 63 - __builtin_clzll(mask); }  // mask != 0
inline std::uint64_t LowBits(std::size_t count) { return (std::uint64_t{1} << count) - 1; }

// Whether the `count` bytes from `at` are all marked in `digits`.
inline bool AllDigits(std::uint64_t digits, std::size_t at, std::size_t count) {
  return ((digits >> at) & LowBits(count)) == LowBits(count);
}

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
class ShortBlockConverter {
 public:
  ShortBlockConverter(const std::uint8_t* piece, std::size_t size, const StateIndex& states)
      : piece_(piece), size_(size), states_(states) {
    for (KeptBlock& block : blocks_) block.lines[kKeptLines] = {kNoText, 0, 0};
  }

  ShortBlocks Run(std::uint8_t* records, std::size_t room);

 private:
  enum class Walk { kNextWindow, kStopped, kRoomFull };

  // The lines of a block, and behind them the empty line of the fields that
  // no line fills; and where its record goes.
  struct KeptBlock {
    KeptLine lines[kKeptLines + 1];
    alignas(64) std::uint8_t normalised[kKeptLines][128];  // the lines normalising changed
    int count;
    std::uint8_t* record;
    bool spill_room;  // whether the room goes on behind the record
  };

  // Classifies the bytes from `at` on, as many words as the window holds;
  // false when fewer than kReach bytes are left.
  bool ClassifyFrom(std::size_t at);
  // Takes the lines of the window from at_ on, while they begin kReach bytes
  // or more before its end.
  Walk WalkWindow();
  // Takes the line of `length` bytes at at_, which is short; false when it
  // completed the record that filled the room.
  bool TakeLine(std::size_t length);
  // Keeps the line at `line`, which is not blank, trimmed and normalised.
  void Keep(const std::uint8_t* line, std::uint64_t not_blank, std::uint64_t blanks,
            std::uint64_t commas);
  // Completes the open block; its record is filled once the next block is
  // complete, or at the end, when what was stored of its lines has long left
  // the store buffer for the loads that read it back.
  void CompleteBlock();
  void FillRecord(const KeptBlock& block);
  void Fill(const KeptBlock& block, std::uint8_t* record);
  CityFields ReadCityLine(const KeptLine& line) const;
  const std::uint8_t* FindState(const std::uint8_t* candidate, std::size_t length) const;

  const std::uint8_t* const piece_;
  const std::size_t size_;
  const StateIndex& states_;
  std::uint8_t* records_ = nullptr;
  std::size_t room_ = 0;
  ShortBlocks result_{};
  std::size_t at_ = 0;           // the next line's first byte
  std::size_t block_start_ = 0;  // the first byte of the open block
  std::size_t window_ = 0;       // the first byte classified
  std::size_t words_ = 0;        // the words classified
  LineEnds ends_[kWindowWords];
  int kept_ = 0;  // the lines kept of the open block; 0 between blocks
  KeptBlock blocks_[2];
  KeptBlock* open_ = &blocks_[0];
  KeptBlock* waiting_ = nullptr;  // complete, its record not yet filled
};

template <class Isa>
ShortBlocks ShortBlockConverter<Isa>::Run(std::uint8_t* records, std::size_t room) {
  records_ = records;
  room_ = room;
  Walk walk = Walk::kNextWindow;
  while (walk == Walk::kNextWindow && ClassifyFrom(at_)) walk = WalkWindow();
  if (waiting_) FillRecord(*waiting_);
  if (walk != Walk::kRoomFull) result_.consumed = kept_ > 0 ? block_start_ : at_;
  return result_;
}

template <class Isa>
bool ShortBlockConverter<Isa>::ClassifyFrom(std::size_t at) {
  // The byte after the last word is read too.
  const std::size_t left = (size_ - at - 1) / 64;
  words_ = left < kWindowWords ? left : kWindowWords;
  if (words_ * 64 < kReach) return false;
  window_ = at;
  // `at` begins a line, so the byte in front of it is no CR of a CR LF.
  std::uint64_t cr_before = 0;
  for (std::size_t word = 0; word < words_; ++word) {
    LineEnds& ends = ends_[word];
    ends = Isa::FindLineEnds(piece_ + at + word * 64);
    ends.ends &= ~((ends.cr_lf << 1) | cr_before);
    cr_before = ends.cr_lf >> 63;
  }
  return true;
}

// The line ends come from the masks one after the other, so that finding the
// next line never waits for a load.
template <class Isa>
typename ShortBlockConverter<Isa>::Walk ShortBlockConverter<Isa>::WalkWindow() {
  const std::size_t last_start = window_ + words_ * 64 - kReach;
  for (std::size_t word = (at_ - window_) / 64; word < words_; ++word) {
    const std::size_t word_start = window_ + word * 64;
    for (std::uint64_t ends = ends_[word].ends; ends != 0; ends &= ends - 1) {
      if (at_ > last_start) return Walk::kNextWindow;
      const int bit = __builtin_ctzll(ends);
      const std::size_t end = word_start + static_cast<std::size_t>(bit);
      const std::size_t length = end - at_;
      // A line of 64 bytes or more, a NUL or a Ctrl-Z.
      if (length > 63 || (piece_[end] != kCr && piece_[end] != kLf)) return Walk::kStopped;
      const std::size_t next = end + 1 + ((ends_[word].cr_lf >> bit) & 1);
      if (!TakeLine(length)) {
        result_.consumed = next;
        return Walk::kRoomFull;
      }
      at_ = next;
    }
  }
  // No line end behind at_ in the window: the line is longer than 63 bytes.
  return at_ > last_start ? Walk::kNextWindow : Walk::kStopped;
}

template <class Isa>
bool ShortBlockConverter<Isa>::TakeLine(std::size_t length) {
  const std::uint64_t in_line = LowBits(length);
  const LineMasks masks = Isa::FindBlanksAndCommas(piece_ + at_);
  const std::uint64_t blanks = masks.blanks & in_line;
  const std::uint64_t not_blank = ~blanks & in_line;
  if (not_blank != 0) {
    block_start_ = kept_ == 0 ? at_ : block_start_;
    if (kept_ < kKeptLines) Keep(piece_ + at_, not_blank, blanks, masks.commas & in_line);
    return true;
  }
  if (kept_ == 0) return true;
  CompleteBlock();
  return ++result_.records < room_;
}

template <class Isa>
void ShortBlockConverter<Isa>::CompleteBlock() {
  open_->count = kept_;
  open_->record = records_ + result_.records * kRecordSize;
  open_->spill_room = result_.records + 1 < room_;
  if (waiting_) FillRecord(*waiting_);
  waiting_ = open_;
  open_ = open_ == &blocks_[0] ? &blocks_[1] : &blocks_[0];
  kept_ = 0;
}

template <class Isa>
void ShortBlockConverter<Isa>::Keep(const std::uint8_t* line, std::uint64_t not_blank,
                                    std::uint64_t blanks, std::uint64_t commas) {
  const int first = __builtin_ctzll(not_blank);
  const int last = LastBit(not_blank);
  const std::uint64_t trimmed = (~std::uint64_t{0} << first) & (~std::uint64_t{0} >> (63 - last));
  blanks &= trimmed;
  commas &= trimmed;
  // Normalising drops every comma, and every blank whose byte before it,
  // passing over commas, is a blank. Adding a blank's mark to the run of
  // commas right after it carries the mark to the byte behind the run.
  const std::uint64_t after_blank = blanks << 1;
  const std::uint64_t after_blank_and_commas =
      ((commas + (after_blank & commas)) | after_blank) & ~commas;
  const std::uint64_t dropped = commas | (blanks & after_blank_and_commas);
  KeptLine& kept = open_->lines[kept_];
  if (!Isa::kCompressAlways && dropped == 0) {
    kept = {line + first, static_cast<std::size_t>(last - first + 1), blanks >> first};
  } else {
    kept = Isa::Compress(open_->normalised[kept_], line, trimmed & ~dropped, blanks);
  }
  ++kept_;
}

template <class Isa>
void ShortBlockConverter<Isa>::FillRecord(const KeptBlock& block) {
  if (!Isa::kSpillsPastRecord || block.spill_room) {
    Fill(block, block.record);
    return;
  }
  alignas(64) std::uint8_t spare[kRecordSize + 64];
  Fill(block, spare);
  std::memcpy(block.record, spare, kRecordSize);
}

// Copies the first `width` bytes of `text` (`length` long) into the field at
// `field`, and returns whether the text was cut.
template <class Isa, std::size_t kWidth>
bool Fit(std::uint8_t* field, const KeptLine& line, std::size_t from, std::size_t length) {
  Isa::template Put<kWidth>(field, line.bytes + from, length < kWidth ? length : kWidth);
  return length > kWidth;
}

template <class Isa>
void ShortBlockConverter<Isa>::Fill(const KeptBlock& block, std::uint8_t* record) {
  const int n = block.count;
  const KeptLine* const lines = block.lines;
  const CountRules& rules = kCountRules.by_count[n];
  const KeptLine& name = lines[rules.name];
  const KeptLine& street = lines[rules.street];
  const KeptLine& company = lines[rules.company];
  const KeptLine& notes = lines[rules.notes];
  const CityFields city = ReadCityLine(lines[n - 1]);
  // The last name is the name's last word; the first name what stands in
  // front of its last blank, unless that blank is its first byte.
  const std::size_t name_blank = static_cast<std::size_t>(LastBit(name.blanks | 1));
  const std::size_t last_name_from = name_blank > 0 ? name_blank + 1 : 0;

  // Each field written after the ones in front of it, which may spill into it.
  Isa::PutTemplate(record);
  bool cut = city.cut | (street.length > kStreet.width);
  cut |= Fit<Isa, kLastName.width>(record + kLastName.offset, name, last_name_from,
                                   name.length - last_name_from);
  cut |= Fit<Isa, kLastName.width>(record + kFirstName.offset, name, 0, name_blank);
  cut |= Fit<Isa, kCompany.width>(record + kCompany.offset, company, 0, company.length);
  cut |= Fit<Isa, kNotes.width>(record + kNotes.offset, notes, 0, notes.length);
  // The line count outweighs a cut text, which outweighs a city line that did not fit.
  int error = city.fallback ? kErrorCityLine : kErrorNone;
  error = cut ? kErrorTextCut : error;
  error = rules.error != kErrorNone ? rules.error : error;
  std::memcpy(record + kMailList.offset, kMarkers[error], 2);
  Fit<Isa, kStreet.width>(record + kStreet.offset, street, 0, street.length);
  Fit<Isa, kLastName.width>(record + kCity.offset, lines[n - 1], 0, city.city_length);
  std::memcpy(record + kState.offset, city.state, kState.width);
  std::memcpy(record + kZipCode.offset, city.zip_code, kZipCode.width);
  std::memcpy(record + kZip4.offset, city.zip4, kZip4.width);
}

template <class Isa>
CityFields ShortBlockConverter<Isa>::ReadCityLine(const KeptLine& line) const {
  const std::uint8_t* const text = line.bytes;
  const std::size_t length = line.length;
  CityFields city{length, kNoText, kNoText, kNoText, true, false};
  // A city line this short, or without a blank, is not taken apart.
  if (length <= 7 || line.blanks == 0) return city;
  const std::uint64_t digits = Isa::Digits(text);
  const bool zip4 = (text[length - 5] == '-') & AllDigits(digits, length - 4, 4);
  const std::size_t zip_width = zip4 ? 9 : 4;
  // Short-circuit: without room for the ZIP code its place would lie before the line.
  const bool zip_code = zip_width < length && AllDigits(digits, length - zip_width - 1, 5);
  city.zip4 = zip4 ? text + length - 4 : kNoText;
  city.zip_code = zip_code ? text + length - zip_width - 1 : kNoText;
  // Nine digits after the last blank: the ZIP code and its ZIP+4 without the dash.
  const std::size_t last_word = length - 1 - static_cast<std::size_t>(LastBit(line.blanks));
  if (last_word == 9 && AllDigits(digits, length - 9, 9)) {
    city.zip_code = text + length - 9;
    city.zip4 = text + length - 4;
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
  city.city_length = static_cast<std::size_t>(front + 1);
  city.fallback = false;
  city.cut = city.city_length > kLastName.width;
  return city;
}

template <class Isa>
const std::uint8_t* ShortBlockConverter<Isa>::FindState(const std::uint8_t* candidate,
                                                        std::size_t length) const {
  if (length > kStateNameWidth) return nullptr;
  // The key of StateIndex: the length and the first byte's low five bits,
  // which upper-casing leaves as they are.
  const int key = length == 0 ? 0 : static_cast<int>(length) * 32 + (candidate[0] & 31);
  const int first = states_.first_of_key[key];
  const int end = states_.first_of_key[key + 1];
  if (first == end) return nullptr;
  std::uint64_t words[3];
  Isa::UpperName(candidate, length, words);
  for (int at = first; at < end; ++at) {
    const StateIndex::Entry& entry = states_.entries[at];
    if (entry.upper[0] == words[0] && entry.upper[1] == words[1] && entry.upper[2] == words[2]) {
      return entry.abbreviation;
    }
  }
  return nullptr;
}

template <class Isa>
ShortBlocks ConvertShortBlocks(const std::uint8_t* piece, std::size_t size,
                               const StateIndex& states, std::uint8_t* records, std::size_t room) {
  ShortBlockConverter<Isa> converter(piece, size, states);
  return converter.Run(records, room);
}

}  // namespace
}  // namespace pvx

#endif  // PVX_IMPORTER_KERNELS_SHORT_BLOCKS_BODY_H_
