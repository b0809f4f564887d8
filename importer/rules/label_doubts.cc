#include "importer/rules/label_doubts.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/contact_record.h"
#include "importer/rules/field_rules.h"
#include "importer/rules/label_fields.h"
#include "importer/rules/state_codes.h"
#include "importer/rules/zip_prefixes.h"

namespace pvx {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// Whether `text`, its dots left out and a to z in capitals, is `capitals`.
bool IsWithoutDots(std::string_view text, std::string_view capitals) {
  std::size_t at = 0;
  for (const char c : text) {
    if (c == '.') continue;
    if (at == capitals.size() || Upper(c) != capitals[at]) return false;
    ++at;
  }
  return at == capitals.size();
}

template <std::size_t N>
bool IsOneOf(std::string_view text, const std::array<std::string_view, N>& words) {
  for (const std::string_view word : words) {
    if (IsWithoutDots(text, word)) return true;
  }
  return false;
}

// The suffixes that follow a name, written with or without their dots.
constexpr std::array<std::string_view, 12> kNameSuffixes = {"JR", "SR",  "II",  "III", "IV",  "V",
                                                            "MD", "PHD", "DDS", "ESQ", "CPA", "RN"};
// The words that name a phone number in front of it ("Tel: 555-1234").
constexpr std::array<std::string_view, 6> kPhoneWords = {"TEL", "PHONE", "PH",
                                                         "FAX", "CELL",  "MOBILE"};
// Countries whose name on a label's last line is plain: the neighbours and
// the countries most mail abroad goes to; never a US territory.
constexpr std::array<std::string_view, 24> kCountries = {
    "CANADA",   "MEXICO",      "UNITED KINGDOM", "UK",          "GREAT BRITAIN", "ENGLAND",
    "SCOTLAND", "WALES",       "IRELAND",        "GERMANY",     "FRANCE",        "ITALY",
    "SPAIN",    "NETHERLANDS", "BELGIUM",        "SWITZERLAND", "AUSTRIA",       "SWEDEN",
    "NORWAY",   "DENMARK",     "JAPAN",          "AUSTRALIA",   "NEW ZEALAND",   "CHINA"};

// `field` of `record` without its trailing blanks.
std::string_view Text(const ContactRecord& record, Field field) {
  std::string_view text(reinterpret_cast<const char*>(record.data()) + field.offset, field.width);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// "ZIP4 is empty", "ZIP_CODE holds 12345", "LAST_NAME holds "Jr."".
std::string Holds(const ContactRecord& record, Field field) {
  const std::string_view text = Text(record, field);
  const std::string name(field.name);
  if (text.empty()) return name + " is empty";
  return name + " holds " + (AllDigits(text) ? std::string(text) : QuotedForReport(text));
}

// The fields that line `line` (from 0) of a label of `count` lines goes into.
struct LineFields {
  std::array<Field, 2> of{};
  std::size_t count = 0;
};
LineFields FieldsOfLine(std::size_t line, std::size_t count) {
  const LineRoles& roles = kLineRoles.of[count];
  const int at = static_cast<int>(line);
  if (line + 1 == count) return {{kCity, kState}, 2};
  if (at == roles.name) return {{kLastName, kFirstName}, 2};
  if (at == roles.street) return {{kStreet}, 1};
  if (at == roles.company) return {{kCompany}, 1};
  if (at == roles.notes) return {{kNotes}, 1};
  return {};
}

std::string FieldNames(const std::vector<std::string_view>& fields) {
  std::string names;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    names += (i == 0 ? "" : " and ") + std::string(fields[i]);
  }
  return names;
}

// The label looked at: its lines and its record.
struct Label {
  const BlockAssembler& assembler;
  const ContactRecord& record;
  std::size_t count;             // the lines kept
  std::size_t city;              // the city line, from 0
  std::string_view city_line;    // normalised, as the field rules read it
  std::string_view last_word;    // the city line's, after its last blank
  std::string_view word_before;  // the word in front of it; empty with no blank
  bool has_blank;
};

void NameDoubts(const Label& label, std::vector<LabelDoubt>& doubts) {
  const int name = kLineRoles.of[label.count].name;
  if (name == kNoLine) return;
  const auto line = static_cast<std::size_t>(name);
  const std::string_view as_read = label.assembler.line_as_read(line);
  const std::string_view last_name = Text(label.record, kLastName);
  const std::string went =
      Holds(label.record, kLastName) + " and " + Holds(label.record, kFirstName);
  const bool suffix = IsNameSuffix(last_name);
  std::string_view before_suffix = as_read;
  if (suffix) {
    doubts.push_back({doubt_kind::kNameSuffix,
                      line,
                      "the name line " + QuotedForReport(as_read) + " ends in the suffix " +
                          std::string(last_name) + ": " + went,
                      {kLastName.name, kFirstName.name}});
    // "Vance, Jr." parts the suffix by a comma, as it is written.
    before_suffix = as_read.substr(0, as_read.rfind(' '));
    before_suffix = before_suffix.substr(0, before_suffix.find_last_not_of(", ") + 1);
  }
  if (before_suffix.find(',') != kNone) {
    doubts.push_back({doubt_kind::kNameComma,
                      line,
                      "the name line " + QuotedForReport(as_read) +
                          " holds a comma, as a name written last name first does: " + went,
                      {kLastName.name, kFirstName.name}});
  }
}

// Whether `line` is a phone number: 10 digits, 11 beginning with 1, or 7 as
// 555-1234, with blanks, dashes, dots, brackets or a plus between them, and
// perhaps a word such as "Tel:" in front.
bool LooksLikePhone(std::string_view line) {
  std::size_t letters = 0;
  while (letters < line.size() && IsLetter(line[letters])) ++letters;
  if (letters > 0 && !IsOneOf(line.substr(0, letters), kPhoneWords)) return false;
  std::string_view number = line.substr(letters);
  number.remove_prefix(std::min(number.find_first_not_of(":. "), number.size()));
  if (number.empty() || number.find_first_not_of("0123456789 -.()+") != kNone) return false;
  std::string digits;
  for (const char c : number) {
    if (IsDigit(c)) digits += c;
  }
  if (digits.size() == 10 || (digits.size() == 11 && digits[0] == '1')) return true;
  return digits.size() == 7 && number.size() == 8 && (number[3] == '-' || number[3] == '.');
}

// Each line but the city line that looks like a phone number.
void PhoneDoubts(const Label& label, std::vector<LabelDoubt>& doubts) {
  for (std::size_t line = 0; line < label.city; ++line) {
    const LineFields fields = FieldsOfLine(line, label.count);
    if (fields.count == 0 || !LooksLikePhone(label.assembler.block().LabelLines[line])) continue;
    LabelDoubt doubt{doubt_kind::kPhoneInText, line, {}, {}};
    for (std::size_t i = 0; i < fields.count; ++i) {
      if (!Text(label.record, fields.of[i]).empty()) doubt.fields.push_back(fields.of[i].name);
    }
    doubt.words = QuotedForReport(label.assembler.line_as_read(line)) +
                  " looks like a phone number but went into " + FieldNames(doubt.fields) +
                  "; PHONE stays blank";
    doubts.push_back(std::move(doubt));
  }
}

// Each line whose fields keep a tab.
void TabDoubts(const Label& label, std::vector<LabelDoubt>& doubts) {
  for (std::size_t line = 0; line < label.count; ++line) {
    const std::string_view as_read = label.assembler.line_as_read(line);
    // A line of tabs alone is told as such where the report tells the lines as read.
    const bool any_text = std::any_of(as_read.begin(), as_read.end(),
                                      [](char c) { return c != ' ' && !IsControl(c); });
    if (!any_text || as_read.find('\t') == kNone) continue;
    const LineFields fields = FieldsOfLine(line, label.count);
    LabelDoubt doubt{doubt_kind::kTabInField, line, {}, {}};
    for (std::size_t i = 0; i < fields.count; ++i) {
      if (Text(label.record, fields.of[i]).find('\t') != kNone) {
        doubt.fields.push_back(fields.of[i].name);
      }
    }
    if (doubt.fields.empty()) continue;
    doubt.words =
        "the tab in " + QuotedForReport(as_read) + " is kept in " + FieldNames(doubt.fields);
    doubts.push_back(std::move(doubt));
  }
}

// The city line's ZIP word of the wrong shape: a ZIP+4 of other than four
// digits behind a dash or behind a blank, or a ZIP code of three or four
// digits behind a state.
void ZipShapeDoubts(const Label& label, std::vector<LabelDoubt>& doubts) {
  const std::string line = QuotedForReport(label.assembler.line_as_read(label.city));
  const std::string_view last = label.last_word;
  const std::string zip_fields =
      Holds(label.record, kZipCode) + " and " + Holds(label.record, kZip4);
  if (label.has_blank && last.size() == kZip4Digits && AllDigits(last) &&
      label.word_before.size() == kZipCodeDigits && AllDigits(label.word_before)) {
    doubts.push_back({doubt_kind::kZip4Blank,
                      label.city,
                      "the city line " + line + " parts the ZIP code " +
                          std::string(label.word_before) + " and its ZIP+4 " + std::string(last) +
                          " by a blank, not a dash: " + zip_fields,
                      {kZipCode.name, kZip4.name}});
    return;
  }
  const std::size_t dash = last.find('-');
  const std::string_view zip = last.substr(0, dash);
  const std::string_view zip4 = dash == kNone ? std::string_view() : last.substr(dash + 1);
  if (!AllDigits(zip) || !AllDigits(zip4)) return;
  if (zip.size() == kZipCodeDigits && !zip4.empty() && zip4.size() != kZip4Digits) {
    doubts.push_back({doubt_kind::kZip4Digits,
                      label.city,
                      "the city line " + line + " has a ZIP+4 of " + std::to_string(zip4.size()) +
                          " digits, " + std::string(zip4) + ", not " + std::to_string(kZip4Digits) +
                          ": " + zip_fields,
                      {kZipCode.name, kZip4.name}});
    return;
  }
  const bool short_zip = zip.size() == kZipCodeDigits - 1 || zip.size() == kZipCodeDigits - 2;
  if (!short_zip || !label.has_blank || Text(label.record, kState).empty() ||
      (dash != kNone && zip4.size() != kZip4Digits)) {
    return;
  }
  LabelDoubt doubt{doubt_kind::kZipShort,
                   label.city,
                   "the city line " + line + " ends in a ZIP code of " +
                       std::to_string(zip.size()) + " digits, " + std::string(zip) + ", not " +
                       std::to_string(kZipCodeDigits) + ", as when " +
                       (zip.size() == kZipCodeDigits - 1 ? "a leading zero" : "leading zeros") +
                       " went astray: " + Holds(label.record, kZipCode),
                   {kZipCode.name}};
  if (dash != kNone) {
    doubt.words += " and " + Holds(label.record, kZip4);
    doubt.fields.push_back(kZip4.name);
  }
  doubts.push_back(std::move(doubt));
}

// A state code ending the city line, with no ZIP code behind it, so that the
// line was not taken apart.
void StateDoubts(const Label& label, std::vector<LabelDoubt>& doubts) {
  if (!label.has_blank || !IsUsStateCode(label.last_word) ||
      !Text(label.record, kZipCode).empty() || !Text(label.record, kState).empty()) {
    return;
  }
  doubts.push_back({doubt_kind::kStateNoZip,
                    label.city,
                    "the city line " + QuotedForReport(label.assembler.line_as_read(label.city)) +
                        " ends in the state " + std::string(label.last_word) +
                        " with no ZIP code behind it, so it was not taken apart: " +
                        Holds(label.record, kCity) + ", STATE and ZIP_CODE are empty",
                    {kCity.name, kState.name, kZipCode.name}});
}

// A ZIP code whose first three digits the list of prefixes gives other state codes than STATE.
void ZipStateDoubts(const Label& label, std::vector<LabelDoubt>& doubts) {
  const std::string_view state = Text(label.record, kState);
  const std::string_view zip = Text(label.record, kZipCode);
  // Only a ZIP code as written: not the last five of a longer run of digits.
  if (!IsUsStateCode(state) || zip.size() != kZipCodeDigits || !label.last_word.starts_with(zip)) {
    return;
  }
  const std::string_view prefix = zip.substr(0, 3);
  const std::string_view codes = StateCodesOfZipPrefix(prefix);
  std::string owners;
  for (std::size_t at = 0; at < codes.size(); at += kState.width) {
    const std::string_view code = codes.substr(at, kState.width);
    if (code == state) return;
    owners += at == 0 ? "" : at + kState.width == codes.size() ? " and " : ", ";
    owners += code;
  }
  if (owners.empty()) return;  // a prefix the list does not know
  doubts.push_back({doubt_kind::kZipState,
                    label.city,
                    "ZIP " + std::string(zip) + " is not a " + std::string(state) +
                        " ZIP code: ZIP codes from " + std::string(prefix) + " belong to " + owners,
                    {kZipCode.name, kState.name}});
}

// Whether `code` (three and three bytes) is a Canadian postal code: letter,
// digit, letter, digit, letter, digit, from the letters Canada Post uses.
bool IsCanadianPostalCode(std::string_view first, std::string_view second) {
  constexpr std::string_view kFirstLetters = "ABCEGHJKLMNPRSTVXY";
  constexpr std::string_view kNeverUsed = "DFIOQU";
  const auto letter = [kNeverUsed](char c) {
    return IsLetter(c) && kNeverUsed.find(Upper(c)) == kNone;
  };
  return first.size() == 3 && second.size() == 3 && kFirstLetters.find(Upper(first[0])) != kNone &&
         IsDigit(first[1]) && letter(first[2]) && IsDigit(second[0]) && letter(second[1]) &&
         IsDigit(second[2]);
}

// A Canadian postal code ending the city line, and a last line that names a country.
void ForeignDoubts(const Label& label, std::vector<LabelDoubt>& doubts) {
  const std::string line = QuotedForReport(label.assembler.line_as_read(label.city));
  const std::string_view last = label.last_word;
  const std::string_view before = label.word_before;
  std::string code;
  if (last.size() == 6 && IsCanadianPostalCode(last.substr(0, 3), last.substr(3))) {
    code = last;
  } else if (label.has_blank && IsCanadianPostalCode(before, last)) {
    code = std::string(before) + " " + std::string(last);
  }
  if (!code.empty()) {
    doubts.push_back({doubt_kind::kForeignPostal,
                      label.city,
                      "the city line " + line + " ends in the Canadian postal code " + code +
                          ", which no ZIP field holds: " + Holds(label.record, kZipCode) + " and " +
                          Holds(label.record, kCity),
                      {kZipCode.name, kCity.name}});
  }
  if (!IsOneOf(label.city_line, kCountries)) return;
  LabelDoubt doubt{
      doubt_kind::kForeignCountry,
      label.city,
      "the last line " + line +
          " names another country and was taken as the city line: " + Holds(label.record, kCity),
      {kCity.name}};
  if (kLineRoles.of[label.count].street != kNoLine) {
    doubt.words += " and " + Holds(label.record, kStreet);
    doubt.fields.push_back(kStreet.name);
  }
  doubts.push_back(std::move(doubt));
}

}  // namespace

void FindLabelDoubts(const BlockAssembler& assembler, std::vector<LabelDoubt>& doubts) {
  const LabelBlock& block = assembler.block();
  const auto count = static_cast<std::size_t>(block.LineCount);
  const std::string_view city_line = block.LabelLines[count - 1];
  const std::size_t blank = city_line.rfind(' ');
  const std::string_view before = blank == kNone ? std::string_view() : city_line.substr(0, blank);
  const Label label{assembler,
                    block.NewRecord,
                    count,
                    count - 1,
                    city_line,
                    city_line.substr(blank == kNone ? 0 : blank + 1),
                    before.substr(before.rfind(' ') + 1),
                    blank != kNone};
  NameDoubts(label, doubts);
  PhoneDoubts(label, doubts);
  TabDoubts(label, doubts);
  ZipShapeDoubts(label, doubts);
  StateDoubts(label, doubts);
  ZipStateDoubts(label, doubts);
  ForeignDoubts(label, doubts);
}

bool IsNameSuffix(std::string_view word) {
  // Most last names are longer than every suffix, which is told without the list.
  constexpr std::size_t kLongestSuffix =
      std::max_element(kNameSuffixes.begin(), kNameSuffixes.end(), [](auto a, auto b) {
        return a.size() < b.size();
      })->size();
  const auto letters = static_cast<std::size_t>(
      std::count_if(word.begin(), word.end(), [](char c) { return c != '.'; }));
  return letters <= kLongestSuffix && IsOneOf(word, kNameSuffixes);
}

std::string QuotedForReport(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '\t') {
      quoted += "\\t";
    } else if (IsControl(c)) {
      constexpr char kHex[] = "0123456789ABCDEF";
      const auto byte = static_cast<unsigned char>(c);
      quoted += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace pvx
