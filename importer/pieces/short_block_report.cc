#include "importer/pieces/short_block_report.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#include "common/contact_record.h"
#include "importer/pieces/piece_converter.h"
#include "importer/rules/field_rules.h"
#include "importer/rules/label_doubts.h"
#include "importer/rules/label_fields.h"
#include "importer/rules/label_text.h"
#include "importer/rules/state_codes.h"
#include "importer/rules/zip_prefixes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pvx {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether a run of commas in `line`, which is trimmed, stands between two
// words that normalising runs together: a comma between two digits parts no words.
bool CommaJoinsWords(std::string_view line) {
  // Byte by byte: the lines are short, and most hold one comma or two.
  for (std::size_t comma = 0; comma < line.size(); ++comma) {
    if (line[comma] != ',') continue;
    std::size_t after = comma + 1;
    while (after < line.size() && line[after] == ',') ++after;
    if (after == line.size()) return false;
    if (comma > 0 && line[comma - 1] != kBlank && line[after] != kBlank &&
        !(IsDigit(line[comma - 1]) && IsDigit(line[after]))) {
      return true;
    }
    comma = after;
  }
  return false;
}

// Whether `line` could be a phone number, perhaps behind a word such as
// "Tel:": behind its letters and commas, digits and the bytes that part them only.
bool MayBePhone(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && (IsLetter(line[at]) || line[at] == ',')) ++at;
  const std::string_view rest = line.substr(at);
  // A digit, or a blank, colon, bracket, plus, comma, dash or dot: all but
  // the '*' of the bytes from '(' to '.'.
  const auto in_number = [](char c) {
    return IsDigit(c) || c == ' ' || c == ':' || (c >= '(' && c <= '.' && c != '*');
  };
  return std::any_of(rest.begin(), rest.end(), IsDigit) &&
         std::all_of(rest.begin(), rest.end(), in_number);
}

// Whether the city line `line`, trimmed, ends behind a blank in a ZIP code,
// or a ZIP code and its dashed ZIP+4, its commas left out as normalising leaves them.
bool EndsInPlainZipCode(std::string_view line) {
  // Most end in a blank and the ZIP code, or the ZIP code, a dash and the ZIP+4.
  const std::size_t size = line.size();
  const auto behind_blank = [line, size](std::size_t word) {
    return size > word && line[size - word - 1] == kBlank &&
           AllDigits(line.substr(size - word, kZipCodeDigits));
  };
  if (behind_blank(kZipCodeDigits)) return true;
  if (behind_blank(kZipCodeDigits + kDashedZip4) && line[size - kDashedZip4] == '-' &&
      AllDigits(line.substr(size - kZip4Digits))) {
    return true;
  }
  const std::size_t blank = line.rfind(kBlank);
  if (blank == std::string_view::npos) return false;
  char word[kDashedZip4 + kZipCodeDigits];
  std::size_t length = 0;
  for (const char c : line.substr(blank + 1)) {
    if (c == ',') continue;
    if (length == sizeof word) return false;
    word[length++] = c;
  }
  const std::string_view zip(word, length);
  if (!AllDigits(zip.substr(0, kZipCodeDigits)) || zip.size() < kZipCodeDigits) return false;
  return zip.size() == kZipCodeDigits || (zip.size() == sizeof word && zip[kZipCodeDigits] == '-' &&
                                          AllDigits(zip.substr(kZipCodeDigits + 1)));
}

const char* ToChars(const std::uint8_t* bytes) { return reinterpret_cast<const char*>(bytes); }

std::string_view FieldOf(const std::uint8_t* record, Field field) {
  return {reinterpret_cast<const char*>(record) + field.offset, field.width};
}

// Whether the record gives the report nothing to say: no marker, a US
// state code, a ZIP code of that state, a last name that is no suffix.
bool QuietRecord(const std::uint8_t* record) {
  const std::string_view marker = FieldOf(record, kMailList);
  if (marker.find_first_not_of(' ') != std::string_view::npos) return false;
  const std::string_view state = FieldOf(record, kState);
  const std::string_view zip = FieldOf(record, kZipCode);
  if (!IsUsStateCode(state) || !AllDigits(zip)) return false;
  const std::string_view owners = StateCodesOfZipPrefix(zip.substr(0, 3));
  bool owned = owners.empty();
  for (std::size_t at = 0; at < owners.size() && !owned; at += kState.width) {
    owned = owners.substr(at, kState.width) == state;
  }
  const std::string_view last_name = FieldOf(record, kLastName);
  return owned && !IsNameSuffix(last_name.substr(0, last_name.find_last_not_of(' ') + 1));
}

// What the sieve finds in one line as it stands in the file.
struct LineLook {
  std::string_view trimmed;  // empty for a blank line
  bool loud;                 // a control character or a comma between two words
  bool comma;
  bool digit;  // what MayBePhone() needs to be asked
};

// The bytes of a word of 64 that the sieve looks for, bit i for byte i.
struct WordMasks {
  std::uint64_t ends = 0;  // CR and LF, but the LF of a CR LF, which counts as a blank
  std::uint64_t blanks = 0;
  std::uint64_t commas = 0;
  std::uint64_t controls = 0;  // below 0x20 (CR and LF too) and DEL
  std::uint64_t digits = 0;
};

// `cr_before` says whether the byte before the word is a CR; is set to
// whether its last byte is.
WordMasks ClassifyWord(const std::uint8_t* word, bool& cr_before) {
  WordMasks masks;
  std::uint64_t crs = 0;
  std::uint64_t lfs = 0;
#if defined(__SSE2__)
  for (int at = 0; at < 64; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word + at));
    const auto mask = [at](__m128i equal) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(equal))} << at;
    };
    const auto equal = [bytes](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    const auto at_most = [](__m128i bytes, char most) {
      return _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(most)), bytes);
    };
    crs |= mask(equal(kCr));
    lfs |= mask(equal(kLf));
    masks.blanks |= mask(equal(kBlank));
    masks.commas |= mask(equal(','));
    masks.controls |= mask(_mm_or_si128(at_most(bytes, 0x1F), equal(0x7F)));
    masks.digits |= mask(at_most(_mm_sub_epi8(bytes, _mm_set1_epi8('0')), 9));
  }
#else
  for (int at = 0; at < 64; ++at) {
    const std::uint64_t bit = std::uint64_t{1} << at;
    const char c = static_cast<char>(word[at]);
    crs |= c == kCr ? bit : 0;
    lfs |= c == kLf ? bit : 0;
    masks.blanks |= c == kBlank ? bit : 0;
    masks.commas |= c == ',' ? bit : 0;
    masks.controls |= static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? bit : 0;
    masks.digits |= IsDigit(c) ? bit : 0;
  }
#endif
  const std::uint64_t joined = lfs & ((crs << 1) | std::uint64_t{cr_before});
  cr_before = (crs >> 63) != 0;
  masks.ends = crs | (lfs & ~joined);
  masks.blanks |= joined;
  masks.controls &= ~joined;
  return masks;
}

// A line gathered from the masks of the words it spans.
class LineGatherer {
 public:
  // Gathers the bytes `part` of the word at `word_start`, `masks` its masks.
  void Gather(std::uint64_t part, const WordMasks& masks, std::size_t word_start) {
    if (const std::uint64_t text = ~masks.blanks & part; text != 0) {
      if (!any_text_) first_ = word_start + static_cast<std::size_t>(std::countr_zero(text));
      last_ = word_start + 63 - static_cast<std::size_t>(std::countl_zero(text));
      any_text_ = true;
    }
    comma_ = comma_ || (masks.commas & part) != 0;
    control_ = control_ || (masks.controls & part) != 0;
    digit_ = digit_ || (masks.digits & part) != 0;
  }

  // The line gathered, of the bytes from `labels`; starts the next one.
  LineLook Take(const std::uint8_t* labels) {
    LineLook look{{}, false, false, false};
    if (any_text_) {
      look.trimmed = {reinterpret_cast<const char*>(labels) + first_, last_ - first_ + 1};
      look.loud = control_ || (comma_ && CommaJoinsWords(look.trimmed));
      look.comma = comma_;
      look.digit = digit_;
    }
    *this = {};
    return look;
  }

 private:
  bool any_text_ = false;
  std::size_t first_ = 0;  // its first and last byte that is not blank
  std::size_t last_ = 0;
  bool comma_ = false;
  bool control_ = false;
  bool digit_ = false;
};

// What the sieve gathers of the lines of one block as they stand in the file.
class BlockLooks {
 public:
  bool open() const { return count_ > 0; }
  std::size_t begin() const { return begin_; }
  std::uint64_t first_line() const { return first_line_; }

  // `line`, not blank, which begins at byte `begin` and is the
  // `line_number`-th counted.
  void Add(const LineLook& line, std::size_t begin, std::uint64_t line_number) {
    if (count_ == 0) {
      begin_ = begin;
      first_line_ = line_number;
      loud_ = false;
      comma_lines_ = 0;
      digit_lines_ = 0;
    }
    if (count_ < kMaxLabelLines) {
      const std::uint32_t bit = std::uint32_t{1} << count_;
      loud_ = loud_ || line.loud;
      comma_lines_ |= line.comma ? bit : 0;
      digit_lines_ |= line.digit ? bit : 0;
      // Stored as two words, which the next loads of them find at once.
      line_data_[count_] = line.trimmed.data();
      line_size_[count_] = line.trimmed.size();
    }
    ++count_;
  }

  // Whether the block, whose record is `record`, gives the report nothing to say.
  bool Quiet(const std::uint8_t* record) const {
    if (loud_ || count_ > static_cast<std::size_t>(kMaxLabelLines)) return false;
    const int name = kLineRoles.of[count_].name;
    if (name != kNoLine && ((comma_lines_ >> name) & 1) != 0) return false;
    const std::size_t city = count_ - 1;
    for (std::uint32_t digits = digit_lines_ & ((std::uint32_t{1} << city) - 1); digits != 0;
         digits &= digits - 1) {
      if (MayBePhone(Line(static_cast<std::size_t>(std::countr_zero(digits))))) return false;
    }
    return EndsInPlainZipCode(Line(city)) && QuietRecord(record);
  }
  void Close() { count_ = 0; }

 private:
  std::size_t count_ = 0;
  std::size_t begin_ = 0;
  std::uint64_t first_line_ = 0;
  bool loud_ = false;
  std::uint32_t comma_lines_ = 0;
  std::uint32_t digit_lines_ = 0;
  // Its lines, trimmed.
  std::string_view Line(std::size_t i) const { return {line_data_[i], line_size_[i]}; }
  const char* line_data_[kMaxLabelLines] = {};
  std::size_t line_size_[kMaxLabelLines] = {};
};

}  // namespace

LabelFindings& ScratchFindings() {
  // Kept, so that a report in steady state allocates nothing here either.
  thread_local LabelFindings found;
  return found;
}

void AppendFindings(LabelFindings& found, ConvertedBefore before, LabelFindings& findings) {
  for (LabelFinding& finding : found.all()) {
    // Swapped, so that neither allocates or frees: each keeps the other's room.
    LabelFinding& appended = findings.Add();
    std::swap(appended, finding);
    appended.line += before.lines;
    appended.record += before.records;
  }
}

namespace {

// The run of labels to convert again, from the first that the sieve did not
// find quiet to the last, with at most kQuietBetween quiet ones between two:
// converted together, as a converter set up for each label would cost as
// much as the label, on files where most labels have something to say.
class LabelsToDescribe {
 public:
  LabelsToDescribe(std::span<const std::uint8_t> labels, const StateTable& states,
                   std::span<std::uint8_t> room, ConvertedBefore before, LabelFindings& findings)
      : labels_(labels), states_(states), room_(room), before_(before), findings_(findings) {}

  // The label of record `record`, whose first line is `first_line` at byte
  // `begin`, found quiet or not.
  void Add(std::size_t record, std::size_t begin, std::uint64_t first_line, bool quiet) {
    if (quiet) {
      if (records_ > 0 && ++quiet_behind_ > kQuietBetween) Describe();
      return;
    }
    if (records_ == 0) {
      first_record_ = record;
      begin_ = begin;
      first_line_ = first_line;
    }
    records_ = record - first_record_ + 1;
    quiet_behind_ = 0;
  }

  // Converts the run gathered, if any.
  void Describe() {
    if (records_ == 0) return;
    LabelFindings& found = ScratchFindings();
    ConvertPiece(labels_.subspan(begin_), states_,
                 room_.subspan(first_record_ * kRecordSize, records_ * kRecordSize), &found);
    AppendFindings(found, {before_.lines + first_line_ - 1, before_.records + first_record_},
                   findings_);
    records_ = 0;
    quiet_behind_ = 0;
  }

 private:
  static constexpr std::size_t kQuietBetween = 4;

  std::span<const std::uint8_t> labels_;
  const StateTable& states_;
  std::span<std::uint8_t> room_;
  ConvertedBefore before_;
  LabelFindings& findings_;
  std::size_t first_record_ = 0;
  std::size_t records_ = 0;  // in the run, quiet ones within it too; 0 for none
  std::size_t begin_ = 0;
  std::uint64_t first_line_ = 0;
  std::size_t quiet_behind_ = 0;  // quiet labels behind the run's last
};

}  // namespace

std::uint64_t DescribeShortBlocks(std::span<const std::uint8_t> labels, std::size_t size,
                                  std::size_t records, const StateTable& states,
                                  std::span<std::uint8_t> room, ConvertedBefore before,
                                  LabelFindings& findings) {
  LabelsToDescribe to_describe(labels, states, room, before, findings);
  BlockLooks block;
  LineGatherer gatherer;
  std::size_t record = 0;
  std::uint64_t lines = 0;
  bool cr_before = false;
  const auto take_line = [&] {
    ++lines;
    const LineLook line = gatherer.Take(labels.data());
    if (!line.trimmed.empty()) {
      // From its first byte that is not blank on, the line is read as from its start.
      block.Add(line, static_cast<std::size_t>(line.trimmed.data() - ToChars(labels.data())),
                lines);
    } else if (block.open()) {
      // The kernel converts whole blocks, each ended by a blank line, one a record.
      if (record < records) {
        to_describe.Add(record, block.begin(), block.first_line(),
                        block.Quiet(room.data() + record * kRecordSize));
      }
      block.Close();
      ++record;
    }
  };
  for (std::size_t word_start = 0; word_start < size; word_start += 64) {
    // The last word is read from a copy, blanks behind the bytes.
    std::uint8_t last_word[64];
    const std::uint8_t* word = labels.data() + word_start;
    if (size - word_start < 64) {
      std::memset(last_word, kBlank, sizeof last_word);
      std::memcpy(last_word, word, size - word_start);
      word = last_word;
    }
    const WordMasks masks = ClassifyWord(word, cr_before);
    std::uint64_t taken = 0;  // the bytes of the lines taken, their line ends too
    for (std::uint64_t ends = masks.ends; ends != 0; ends &= ends - 1) {
      const std::uint64_t end = ends & (~ends + 1);
      gatherer.Gather((end - 1) & ~taken, masks, word_start);
      taken = (end << 1) - 1;  // all of the word for its last byte
      take_line();
    }
    gatherer.Gather(~taken, masks, word_start);
  }
  to_describe.Describe();
  return lines;
}

}  // namespace pvx
