#include "importer/rules/label_report.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "importer/rules/field_rules.h"
#include "importer/rules/label_doubts.h"
#include "importer/rules/state_codes.h"

namespace pvx {
namespace {

// "2" or "2 to 6", lines counted from 1 within the label.
std::string Span(std::size_t first, std::size_t last) {
  return first == last ? std::to_string(first)
                       : std::to_string(first) + " to " + std::to_string(last);
}

// The line counts that give a count's own error are those above the most
// lines and below the fewest lines that kLineRoles gives none for.
constexpr int kMostLinesNotTooMany = [] {
  int most = 0;
  for (int n = 1; n <= kMaxLabelLines; ++n) {
    if (kLineRoles.of[n].error != kErrorTooManyLines) most = n;
  }
  return most;
}();
constexpr int kFewestLinesNotTooFew = [] {
  int fewest = kMaxLabelLines + 1;
  for (int n = kMaxLabelLines; n >= 1; --n) {
    if (kLineRoles.of[n].error != kErrorTooFewLines) fewest = n;
  }
  return fewest;
}();
// So that "more than" and "fewer than" them hold for every count.
constexpr bool CountErrorsKeepToTheirBounds() {
  for (int n = 1; n <= kMaxLabelLines; ++n) {
    const int error = kLineRoles.of[n].error;
    if ((error == kErrorTooManyLines) != (n > kMostLinesNotTooMany)) return false;
    if ((error == kErrorTooFewLines) != (n < kFewestLinesNotTooFew)) return false;
  }
  return true;
}
static_assert(CountErrorsKeepToTheirBounds());

// Whether line `line` (from 0) of a label of `count` lines goes into no
// field: kLineRoles names it for none, and it is not the city line.
bool InNoField(std::size_t line, std::size_t count) {
  const LineRoles& roles = kLineRoles.of[count];
  const int at = static_cast<int>(line);
  return line + 1 != count && at != roles.name && at != roles.street && at != roles.company &&
         at != roles.notes;
}

// "7 lines, more than 4; its lines 2 to 3 went into no field": each run of
// kept lines that go into no field, then the lines past kMaxLabelLines,
// which are dropped.
std::string TooManyLines(const LabelBlock& block) {
  const std::size_t kept = static_cast<std::size_t>(block.LineCount);
  std::string words =
      CountInWords(block.LinesRead, "line") + ", more than " + std::to_string(kMostLinesNotTooMany);
  std::vector<std::string> unused;
  std::size_t unused_lines = 0;
  for (std::size_t k = 1; k <= kept; ++k) {
    if (!InNoField(k - 1, kept)) continue;
    const std::size_t first = k;
    while (k < kept && InNoField(k, kept)) ++k;
    unused.push_back(Span(first, k));
    unused_lines += k - first + 1;
  }
  if (block.LinesRead > kept) {
    unused.push_back(Span(kept + 1, block.LinesRead));
    unused_lines += block.LinesRead - kept;
  }
  if (unused.empty()) return words;
  words += unused_lines == 1 ? "; its line " : "; its lines ";
  for (std::size_t i = 0; i < unused.size(); ++i) words += (i == 0 ? "" : " and ") + unused[i];
  return words + " went into no field";
}

// `field` of the block's record without its trailing blanks.
std::string_view Text(const LabelBlock& block, Field field) {
  std::string_view text(reinterpret_cast<const char*>(block.NewRecord.data()) + field.offset,
                        field.width);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLowerCase(char c) { return c >= 'a' && c <= 'z'; }
// A tab or another control character, which shows as no letter.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// `text` in double quotes, its control characters written as \t or \xNN.
std::string Quoted(std::string_view text) { return QuotedForReport(text); }

// `first` and then `rest`, in one allocation.
std::string Joined(std::string_view first, std::string_view rest) {
  std::string words;
  words.reserve(first.size() + rest.size());
  words += first;
  words += rest;
  return words;
}

// The ZIP word of the city line, the digits before the ZIP+4's dash or the
// last word alone, when ZIP_CODE holds five of them but there are more and
// they are no ZIP code and ZIP+4 without their dash; empty otherwise.
std::string_view LongZipWord(const LabelBlock& block) {
  const std::string_view line = block.LabelLines[block.LineCount - 1];
  // Most city lines end in a word that is a ZIP code, or a ZIP code and its dashed ZIP+4.
  const auto word_of = [line](std::size_t size) {
    return line.size() > size && line[line.size() - size - 1] == ' ';
  };
  if (word_of(ZipCodeFromEnd(false)) ||
      (word_of(ZipCodeFromEnd(true)) && line[line.size() - kDashedZip4] == '-')) {
    return {};
  }
  std::string_view word = line.substr(line.rfind(' ') + 1);
  if (word.size() <= kZipCodeDigits) return {};
  if (Text(block, kZipCode).empty()) return {};
  const bool with_zip4 = !Text(block, kZip4).empty() && word[word.size() - kDashedZip4] == '-';
  if (with_zip4) word.remove_suffix(kDashedZip4);
  if (!AllDigits(word) || word.size() <= kZipCodeDigits ||
      (!with_zip4 && word.size() == kUndashedZipDigits)) {
    return {};
  }
  return word;
}

// Whether STATE holds no US postal code: none at all, or one in lower case.
bool StateInDoubt(const LabelBlock& block) {
  const std::string_view field(
      reinterpret_cast<const char*>(block.NewRecord.data()) + kState.offset, kState.width);
  return !IsUsStateCode(field) && !Text(block, kState).empty();
}

// What is amiss in the state that StateInDoubt() doubts.
std::string StateInWords(const LabelBlock& block) {
  const std::string_view state = Text(block, kState);
  std::string capitals(state);
  for (char& c : capitals) c = IsLowerCase(c) ? static_cast<char>(c - 'a' + 'A') : c;
  if (IsUsStateCode(capitals))
    return "gives the state " + Quoted(state) + " in lower case, stored so";
  return "gives the state " + Quoted(state) + ", which is no US state, territory or military code";
}

// Whether `line` holds nothing but control characters (and blanks between them).
bool OnlyControls(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || IsControl(c); });
}

// Whether the commas of `line` from `comma` up to `after` (npos at the end
// of the line) stand between two words, which normalising runs together; a
// comma between digits, as in 1,000, parts no words.
bool CommaJoins(std::string_view line, std::size_t comma, std::size_t after) {
  return comma > 0 && after != std::string_view::npos && line[comma - 1] != ' ' &&
         line[after] != ' ' && !(IsDigit(line[comma - 1]) && IsDigit(line[after]));
}

// Calls `joined(comma, after)` for each run of commas in `line` that CommaJoins().
template <typename Joined>
void ForEachJoiningComma(std::string_view line, Joined&& joined) {
  for (std::size_t comma = line.find(','); comma != std::string_view::npos;) {
    const std::size_t after = line.find_first_not_of(',', comma);
    if (CommaJoins(line, comma, after)) joined(comma, after);
    comma = after == std::string_view::npos ? after : line.find(',', after);
  }
}

// Whether the report has a doubt about a label whose record gave no cause:
// asked of every label, so it builds no words.
bool AnyDoubt(const BlockAssembler& assembler) {
  const LabelBlock& block = assembler.block();
  if (!LongZipWord(block).empty() || StateInDoubt(block)) return true;
  for (std::size_t i = 0; i < static_cast<std::size_t>(block.LineCount); ++i) {
    const std::string_view line = assembler.line_as_read(i);
    if (OnlyControls(line)) return true;
    // Normalising drops every comma, so a line that it left as it was holds none.
    if (!assembler.changed_by_normalising(i)) continue;
    bool joins = false;
    ForEachJoiningComma(line, [&joins](std::size_t, std::size_t) { joins = true; });
    if (joins) return true;
  }
  return false;
}

// The kinds of doubt, each a fixed word that pvxin(1) lists.
constexpr std::string_view kTooManyLinesKind = "too-many-lines";
constexpr std::string_view kTooFewLinesKind = "too-few-lines";
constexpr std::string_view kNoStateKind = "no-state";
constexpr std::string_view kNoZipCodeKind = "no-zip-code";
constexpr std::string_view kLongZipKind = "zip-long";
constexpr std::string_view kUnknownStateKind = "state-unknown";
constexpr std::string_view kLowerCaseStateKind = "state-lower-case";
constexpr std::string_view kFieldCutKind = "field-cut";
constexpr std::string_view kCommaKind = "comma-joined";
constexpr std::string_view kControlLineKind = "control-line";

// The line (from 0) of a label of `count` lines that `field` is taken from.
std::size_t LineOfField(Field field, std::size_t count) {
  const LineRoles& roles = kLineRoles.of[count];
  int line = static_cast<int>(count) - 1;  // CITY, STATE, ZIP_CODE and ZIP4
  if (field.offset == kLastName.offset || field.offset == kFirstName.offset) line = roles.name;
  if (field.offset == kCompany.offset) line = roles.company;
  if (field.offset == kNotes.offset) line = roles.notes;
  if (field.offset == kStreet.offset) line = roles.street;
  return line < 0 ? 0 : static_cast<std::size_t>(line);
}

// The fields that line `line` (from 0) of a label of `count` lines goes into.
std::vector<std::string_view> FieldsOfLine(std::size_t line, std::size_t count) {
  const LineRoles& roles = kLineRoles.of[count];
  const int at = static_cast<int>(line);
  if (line + 1 == count) return {kCity.name, kState.name, kZipCode.name, kZip4.name};
  if (at == roles.name) return {kLastName.name, kFirstName.name};
  if (at == roles.street) return {kStreet.name};
  if (at == roles.company) return {kCompany.name};
  if (at == roles.notes) return {kNotes.name};
  return {};
}

// The first kept line of `block` that goes into no field, where the label
// has too many lines; its first line when every kept line goes into one.
std::size_t FirstLineInNoField(const LabelBlock& block) {
  const std::size_t kept = static_cast<std::size_t>(block.LineCount);
  for (std::size_t line = 0; line < kept; ++line) {
    if (InNoField(line, kept)) return line;
  }
  return 0;
}

// Every doubt about the city line, quoted as it stands in the file. What
// `told` tell of the ZIP code or the state the city line lacks is not told again.
void CityLineDoubts(const LabelBlock& block, std::string_view city_line,
                    const std::vector<LabelDoubt>& told, std::vector<LabelDoubt>& doubts) {
  const std::size_t line = static_cast<std::size_t>(block.LineCount) - 1;
  const std::string the_line = "the city line " + Quoted(city_line);
  bool no_state = false;
  bool no_zip_code = false;
  for (const LabelCause& cause : block.Causes.list()) {
    no_state = no_state || cause.cause == Cause::kNoState;
    no_zip_code = no_zip_code || cause.cause == Cause::kNoZipCode;
  }
  for (const LabelDoubt& doubt : told) {
    no_state = no_state && doubt.kind != doubt_kind::kStateNoZip;
    no_zip_code = no_zip_code && doubt.kind != doubt_kind::kStateNoZip &&
                  doubt.kind != doubt_kind::kZipShort && doubt.kind != doubt_kind::kZip4Blank &&
                  doubt.kind != doubt_kind::kZip4Digits;
  }
  if (no_state) {
    doubts.push_back(
        {kNoStateKind, line, Joined(the_line, " holds no state"), {kCity.name, kState.name}});
  }
  if (no_zip_code) {
    const std::string_view zip4 = Text(block, kZip4);
    doubts.push_back({kNoZipCodeKind,
                      line,
                      Joined(the_line, zip4.empty() ? " holds no ZIP code"
                                                    : " holds a ZIP+4 (" + std::string(zip4) +
                                                          ") but no ZIP code"),
                      {kZipCode.name}});
  }
  if (const std::string_view digits = LongZipWord(block); !digits.empty()) {
    doubts.push_back({kLongZipKind,
                      line,
                      the_line + " has a ZIP code of " + std::to_string(digits.size()) +
                          " digits, of which " + std::string(kZipCode.name) + " holds " +
                          std::string(Text(block, kZipCode)),
                      {kZipCode.name}});
  }
  if (StateInDoubt(block)) {
    const std::string words = StateInWords(block);
    const bool lower_case = words.ends_with("stored so");
    doubts.push_back({lower_case ? kLowerCaseStateKind : kUnknownStateKind,
                      line,
                      Joined(the_line, " " + words),
                      {kState.name}});
  }
}

// What line k (from 1) of a label of `count` lines went into.
std::string_view LineRole(std::size_t k, std::size_t count) {
  const int line = static_cast<int>(k) - 1;
  const LineRoles& roles = kLineRoles.of[count];
  if (k == count) return "the city line";
  if (line == roles.name) return "the name line";
  if (line == roles.street) return "the street line";
  if (line == roles.company) return "the company line";
  if (line == roles.notes) return "the notes line";
  return "a label line";
}

// The doubts about the lines as they stand in the file: a line of control
// characters only taken as a label line, and a comma between two words,
// which normalising drops, so that the words run together.
void LinesAsRead(const BlockAssembler& assembler, std::vector<LabelDoubt>& doubts) {
  const std::size_t count = static_cast<std::size_t>(assembler.block().LineCount);
  for (std::size_t k = 1; k <= count; ++k) {
    const std::string_view line = assembler.line_as_read(k - 1);
    if (OnlyControls(line)) {
      doubts.push_back({kControlLineKind, k - 1,
                        "line " + std::to_string(k) + " " + Quoted(line) +
                            " holds only tabs or control characters and was taken as " +
                            std::string(LineRole(k, count)),
                        FieldsOfLine(k - 1, count)});
    }
    ForEachJoiningComma(line, [&](std::size_t comma, std::size_t after) {
      const std::size_t begin = line.rfind(' ', comma) + 1;  // 0 with no blank before it
      const std::size_t end = std::min(line.find(' ', after), line.size());
      doubts.push_back({kCommaKind, k - 1,
                        "the comma in " + Quoted(line.substr(begin, end - begin)) +
                            " was dropped, joining two words",
                        FieldsOfLine(k - 1, count)});
    });
  }
}

// Every cause and doubt found in `block`: the line count first, as it
// outweighs the others, then the city line, each field cut, the doubts
// about the lines as read and then `told`, which FindLabelDoubts() found.
void CausesAndDoubts(const BlockAssembler& assembler, std::vector<LabelDoubt>& told,
                     std::vector<LabelDoubt>& doubts) {
  const LabelBlock& block = assembler.block();
  const std::size_t count = static_cast<std::size_t>(block.LineCount);
  for (const LabelCause& cause : block.Causes.list()) {
    if (cause.cause == Cause::kTooManyLines) {
      doubts.push_back({kTooManyLinesKind, FirstLineInNoField(block), TooManyLines(block), {}});
    }
    if (cause.cause == Cause::kTooFewLines) {
      doubts.push_back({kTooFewLinesKind,
                        0,
                        CountInWords(block.LinesRead, "line") + ", fewer than " +
                            std::to_string(kFewestLinesNotTooFew),
                        {}});
    }
  }
  CityLineDoubts(block, assembler.line_as_read(count - 1), told, doubts);
  for (const LabelCause& cause : block.Causes.list()) {
    if (cause.cause != Cause::kTextCut) continue;
    doubts.push_back({kFieldCutKind,
                      LineOfField(cause.field, count),
                      std::string(cause.field.name) + " cut from " + std::to_string(cause.length) +
                          " to " + std::to_string(cause.field.width) + " bytes",
                      {cause.field.name}});
  }
  LinesAsRead(assembler, doubts);
  doubts.insert(doubts.end(), std::make_move_iterator(told.begin()),
                std::make_move_iterator(told.end()));
}

}  // namespace

void NoteLabel(const BlockAssembler& assembler, std::uint64_t record, LabelFindings& findings) {
  const LabelBlock& block = assembler.block();
  // Gathered in vectors that each thread keeps, made and freed on the same
  // thread, as the threads that convert pieces share the allocator.
  thread_local std::vector<LabelDoubt> told;
  thread_local std::vector<LabelDoubt> found;
  told.clear();
  FindLabelDoubts(assembler, told);
  if (block.Causes.empty() && told.empty() && !AnyDoubt(assembler)) return;
  found.clear();
  CausesAndDoubts(assembler, told, found);
  // Copied into the room of a finding made before, which then allocates nothing.
  LabelFinding& finding = findings.Add();
  finding.line = block.FirstLine;
  finding.record = record;
  finding.marker.assign(Text(block, kMailList));
  finding.doubts.resize(found.size());
  std::array<bool, kMaxLabelLines> doubted{};
  for (std::size_t i = 0; i < found.size(); ++i) {
    LabelDoubt& doubt = finding.doubts[i];
    doubt.kind = found[i].kind;
    doubt.line = found[i].line;
    doubt.words.assign(found[i].words);
    doubt.fields.assign(found[i].fields.begin(), found[i].fields.end());
    doubted[doubt.line] = true;
  }
  finding.lines_as_read.clear();
  finding.line_starts.fill(0);
  for (std::size_t i = 0; i < static_cast<std::size_t>(block.LineCount); ++i) {
    if (doubted[i]) finding.lines_as_read += assembler.line_as_read(i);
    finding.line_starts[i + 1] = static_cast<std::uint32_t>(finding.lines_as_read.size());
  }
}

}  // namespace pvx
