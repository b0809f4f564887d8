#include "importer/pieces/short_block_report.h"

#include <algorithm>
#include <bit>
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

// Whether `line` holds a tab or another control character, which the report
// tells of wherever it stands.
bool HoldsControl(std::string_view line) {
  return std::any_of(line.begin(), line.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F;
  });
}

// Whether a run of commas in `line`, which is trimmed, stands between two
// words that normalising runs together: a comma between two digits parts no words.
bool CommaJoinsWords(std::string_view line) {
  for (std::size_t comma = line.find(','); comma != std::string_view::npos;) {
    const std::size_t after = line.find_first_not_of(',', comma);
    if (after == std::string_view::npos) return false;
    if (comma > 0 && line[comma - 1] != kBlank && line[after] != kBlank &&
        !(IsDigit(line[comma - 1]) && IsDigit(line[after]))) {
      return true;
    }
    comma = line.find(',', after);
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
  const std::size_t blank = line.rfind(kBlank);
  if (blank == std::string_view::npos) return false;
  char word[kDashedZip4 + kZipCodeDigits];
  std::size_t size = 0;
  for (const char c : line.substr(blank + 1)) {
    if (c == ',') continue;
    if (size == sizeof word) return false;
    word[size++] = c;
  }
  const std::string_view zip(word, size);
  if (!AllDigits(zip.substr(0, kZipCodeDigits)) || zip.size() < kZipCodeDigits) return false;
  return zip.size() == kZipCodeDigits || (zip.size() == sizeof word && zip[kZipCodeDigits] == '-' &&
                                          AllDigits(zip.substr(kZipCodeDigits + 1)));
}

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
  std::size_t end;           // where its line end begins
  std::string_view trimmed;  // empty for a blank line
  bool loud;                 // a control character or a comma between two words
  bool comma;
  bool digit;  // what MayBePhone() needs to be asked
};

LineLook LookAtText(std::size_t end, std::string_view trimmed) {
  return {end, trimmed, HoldsControl(trimmed) || CommaJoinsWords(trimmed),
          trimmed.find(',') != std::string_view::npos,
          std::any_of(trimmed.begin(), trimmed.end(), IsDigit)};
}

#if defined(__SSE2__)
// The line from `line` on, when it ends within its first 64 bytes, which
// must be readable, and before `left` bytes: classified from bit masks of
// its bytes, so that only a line with a comma is looked at byte by byte here. Its `end` is 0 when
// it does not end so.
LineLook LookAtShortLine(const std::uint8_t* line, std::size_t left) {
  std::uint64_t ends = 0, blanks = 0, commas = 0, controls = 0, digits = 0;
  for (int at = 0; at < 64; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
    const auto mask = [at](__m128i equal) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(equal))} << at;
    };
    const auto equal = [bytes](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    const __m128i from_zero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    ends |= mask(_mm_or_si128(equal(kCr), equal(kLf)));
    blanks |= mask(equal(kBlank));
    commas |= mask(equal(','));
    controls |= mask(
        _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes), equal(0x7F)));
    digits |= mask(_mm_cmpeq_epi8(_mm_min_epu8(from_zero, _mm_set1_epi8(9)), from_zero));
  }
  const std::size_t length = ends == 0 ? 64 : static_cast<std::size_t>(std::countr_zero(ends));
  if (length >= std::min<std::size_t>(left, 64)) return {0, {}, false, false, false};
  const std::uint64_t in_line = (std::uint64_t{1} << length) - 1;
  const std::uint64_t not_blank = ~blanks & in_line;
  if (not_blank == 0) return {length, {}, false, false, false};
  const int first = std::countr_zero(not_blank);
  const std::string_view trimmed(
      reinterpret_cast<const char*>(line) + first,
      static_cast<std::size_t>(64 - std::countl_zero(not_blank) - first));
  if ((controls & in_line) != 0) return {length, trimmed, true, false, false};
  const bool comma = (commas & in_line) != 0;
  return {length, trimmed, comma && CommaJoinsWords(trimmed), comma, (digits & in_line) != 0};
}
#endif

// The line from `at` on, which ends before `size`; `labels` goes on behind it.
LineLook LookAtLine(std::span<const std::uint8_t> labels, std::size_t at, std::size_t size) {
#if defined(__SSE2__)
  if (labels.size() - at >= 64) {
    LineLook look = LookAtShortLine(labels.data() + at, size - at);
    if (look.end != 0 || (labels[at] == kCr || labels[at] == kLf)) {
      look.end += at;
      return look;
    }
  }
#endif
  std::size_t end = at;
  while (end < size && labels[end] != kCr && labels[end] != kLf) ++end;
  return LookAtText(end, TrimBlanks({reinterpret_cast<const char*>(labels.data()) + at, end - at}));
}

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
      lines_[count_] = line.trimmed;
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
      if (MayBePhone(lines_[std::countr_zero(digits)])) return false;
    }
    return EndsInPlainZipCode(lines_[city]) && QuietRecord(record);
  }
  void Close() { count_ = 0; }

 private:
  std::size_t count_ = 0;
  std::size_t begin_ = 0;
  std::uint64_t first_line_ = 0;
  bool loud_ = false;
  std::uint32_t comma_lines_ = 0;
  std::uint32_t digit_lines_ = 0;
  std::string_view lines_[kMaxLabelLines];  // trimmed
};

}  // namespace

void AppendFindings(std::vector<LabelFinding>& found, ConvertedBefore before,
                    std::vector<LabelFinding>& findings) {
  for (LabelFinding& finding : found) {
    finding.line += before.lines;
    finding.record += before.records;
    findings.push_back(std::move(finding));
  }
}

std::uint64_t DescribeShortBlocks(std::span<const std::uint8_t> labels, std::size_t size,
                                  std::size_t records, const StateTable& states,
                                  std::span<std::uint8_t> room, ConvertedBefore before,
                                  std::vector<LabelFinding>& findings) {
  std::vector<LabelFinding> found;
  BlockLooks block;
  std::size_t record = 0;
  std::uint64_t lines = 0;
  for (std::size_t at = 0; at < size;) {
    const LineLook line = LookAtLine(labels, at, size);
    const std::size_t end = line.end;
    ++lines;
    if (!line.trimmed.empty()) {
      block.Add(line, at, lines);
    } else if (block.open()) {
      // The kernel converts whole blocks, each ended by a blank line, one a record.
      if (record < records && !block.Quiet(room.data() + record * kRecordSize)) {
        ConvertPiece(labels.subspan(block.begin()), states,
                     room.subspan(record * kRecordSize, kRecordSize), &found);
        AppendFindings(found, {before.lines + block.first_line() - 1, before.records + record},
                       findings);
      }
      block.Close();
      ++record;
    }
    at = end + (end + 1 < size && JoinsLineEnd(labels[end], labels[end + 1]) ? 2 : 1);
  }
  return lines;
}

}  // namespace pvx
