// The report's lines (label_report.h) and LabelReport, which tells them in
// file order. Two forms: the one compilers use, for people and editors,
//
//   labels.txt:17: *5 record 42: the city line "Springfeld 12345" holds no state
//
// and one JSON object a line, for tools:
//
//   {"file":"labels.txt","line":17,"record":42,"kind":"no-state","marker":"*5",
//    "text":"Springfeld 12345","fields":["CITY","STATE"],"message":"the city..."}
//
// (on one line), with the keys always in that order, null for a marker,
// text, line or record that there is none of. Both are written in UTF-8
// whatever the labels' character set: the rules' code page 437 is converted,
// and nothing invalid is written but the file's name in the text form, which
// stands as the user gave it, so that an editor opens that file.
#ifndef PVX_IMPORTER_RULES_LABEL_REPORT_WRITER_H_
#define PVX_IMPORTER_RULES_LABEL_REPORT_WRITER_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/input_output.h"
#include "importer/rules/label_finding.h"
#include "importer/rules/marker_tally.h"

namespace pvx {

enum class ReportForm : std::uint8_t { kText, kJson };

// The form named `name` ("text", "json"); none for another name.
std::optional<ReportForm> ReportFormNamed(std::string_view name);

// One line of the report: a doubt about a label or a contact, or a note of
// the file as a whole.
struct ReportEntry {
  std::string_view file;    // the file as the user named it
  std::string_view place;   // "17", "Sheet1!C12"; empty for the file as a whole
  std::int64_t record = 0;  // the record's number from 1; 0 for the file as a whole
  std::string_view kind;    // the fixed word of the doubt (pvxin(1) lists them)
  std::string_view marker;  // the label's marker; empty for a note
  // The line the doubt is about, in code page 437 as the rules saw it; only
  // the JSON form writes it (the words quote it). None where there is no line.
  std::optional<std::string_view> text = std::nullopt;
  std::span<const std::string_view> fields = {};  // the record's fields it touched
  std::string_view words;                         // what the report says
  // Whether `words` are code page 437, as the rules' words are, or UTF-8 already.
  bool words_in_code_page_437 = true;
};

// Appends `entry` to `out` as one line of `form`, ended by "\n". The text
// form is "FILE:PLACE: MARKER record N: WORDS", "FILE:PLACE: note: record N:
// WORDS" for a note, and "FILE: note: WORDS" for the file as a whole.
void AppendEntry(std::string& out, ReportForm form, const ReportEntry& entry);

// Appends the summary of `tally` and of the `noted` records (LabelReport's
// count) to `out` as the last line of `form`:
// "FILE: 1204 labels, 37 marked (*1 3, *2 5), 12 noted" (no ", 0 noted"),
// or the JSON object of kind "summary" with the count under the key
// "labels" (`noun` and an "s"), "marked", "noted" and "markers".
void AppendSummary(std::string& out, ReportForm form, std::string_view file, std::string_view noun,
                   const MarkerTally& tally, std::uint64_t noted);

// "1 label", "12 labels": `count` and `thing`, with an "s" unless it is one.
std::string CountInWords(std::uint64_t count, std::string_view thing);

// The kinds of the notes that are no doubt about a label.
inline constexpr std::string_view kListNoteKind = "list-note";  // mended in a contact
inline constexpr std::string_view kFileNoteKind = "file";       // of the file as a whole

// The report, told in file order. Lines are gathered and written to `errors`
// in large writes; what is gathered stays bounded.
class LabelReport {
 public:
  // `label_name` is the label file as the user named it, "-" for standard
  // input; `noun` what the summary counts: "label", or "contact" for a
  // contact list; `form` the form of its lines.
  LabelReport(std::string label_name, OutputFile& errors, std::string_view noun = "label",
              ReportForm form = ReportForm::kText);

  // Tells `findings` of `labels` labels converted next, one after the other,
  // whose records follow record number `records_before`.
  void Tell(std::span<const LabelFinding> findings, std::int64_t records_before,
            std::uint64_t labels);
  // Moves on past `lines` lines read: the lines of later findings count on from them.
  void PassLines(std::uint64_t lines) { lines_ += lines; }

  // For a contact list: tells `words` (code page 437, as the contact's text)
  // of the record numbered `record` (from 1), made from the contact at
  // `where` in the file ("12", "Sheet1!C12"), as a note of kListNoteKind.
  // A record's notes are told one after the other, in the order of the records.
  void NoteAt(std::string_view where, std::int64_t record, std::string_view words);
  // For a contact list: counts the whole records in `records`, each a
  // contact, by their markers.
  void CountRecords(std::span<const std::uint8_t> records) { tally_.CountRecords(records); }

  // Tells `words`, in UTF-8, of the label file as a whole (the character
  // set it was read in, the letters written otherwise), after the lines told
  // so far, on a line "NAME: note: WORDS" of its own, as a note of `kind`.
  void NoteFile(std::string_view words, std::string_view kind = kFileNoteKind);

  // Writes the lines gathered so far.
  void Flush();
  // Writes the summary after them.
  void Finish();

  // Whether a label told of is marked.
  bool any_marked() const { return tally_.marked() > 0; }

 private:
  // Gathers `lines`, whole lines, writing those gathered before when they would not fit.
  void Gather(std::string_view lines);

  std::string name_;
  OutputFile& errors_;
  std::string noun_;
  ReportForm form_;
  std::string gathered_;
  std::uint64_t lines_ = 0;
  MarkerTally tally_;
  // The records noted, each once: a label without a marker that has a
  // doubt, a contact that has a note whatever its MAIL_LIST holds (as the
  // import counts them for a run without a report).
  std::uint64_t noted_ = 0;
  std::int64_t last_noted_record_ = 0;  // NoteAt() tells a contact's notes one after the other
};

// What a run without a report says of `tally`, whose labels are marked:
// "7 of 27 labels marked (*1 3, *2 1, *3 2, *5 1); --report names them".
std::string MarkedLabelsInWords(const MarkerTally& tally);

// Whether `text` is valid UTF-8: every sequence the shortest for its letter,
// no surrogate, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Appends `text` to `out` as a JSON string in double quotes: its UTF-8 as it
// is, every byte that is no part of valid UTF-8 as U+FFFD, and the quote,
// the backslash and the control characters escaped.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_LABEL_REPORT_WRITER_H_
