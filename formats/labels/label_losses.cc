#include "formats/labels/label_losses.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "common/byte_scan.h"
#include "formats/code_pages.h"

namespace pvx {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The field's bytes up to its last one that is not a blank: the blanks that
// fill it out passed over eight at a time.
Bytes Trimmed(ContactRecordBytes record, Field field) {
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020u;
  const std::uint8_t* const bytes = record.data() + field.offset;
  std::size_t end = field.width;
  while (end >= kWordBytes && LoadWord(bytes + end - kWordBytes) == kEightBlanks) end -= kWordBytes;
  while (end > 0 && bytes[end - 1] == ' ') --end;
  return {bytes, end};
}

bool IsBlank(ContactRecordBytes record, Field field) { return Trimmed(record, field).empty(); }

bool Holds(Bytes bytes, std::uint8_t byte) { return std::ranges::find(bytes, byte) != bytes.end(); }

bool AllDigits(Bytes bytes) {
  return std::ranges::all_of(bytes, [](std::uint8_t b) { return b >= '0' && b <= '9'; });
}

// Whether every text field of `record` holds only bytes that pvxin keeps in
// a label line: no comma, which it drops; no control byte but the tab (the
// text formats leave them out, and a CR or LF would end the line); beyond
// ASCII only in code page 437, which pvxin reads labels into. Eight bytes at
// a time, as most records hold nothing else.
bool BytesKept(ContactRecordBytes record, bool code_page_437) {
  static_assert((kRecordSize - kLeadWordWidth) % kWordBytes == 0);
  // The top bit of each byte: set in the bytes beyond ASCII.
  const std::uint64_t beyond_ascii = code_page_437 ? 0 : 0x8080808080808080u;
  std::uint64_t marked = 0;
  for (std::size_t at = kLeadWordWidth; at < kRecordSize; at += kWordBytes) {
    const std::uint64_t word = LoadWord(record.data() + at);
    marked |= (BytesBelow(word, 0x20) & ~BytesEqual(word, '\t')) | BytesEqual(word, ',') |
              BytesEqual(word, 0x7F) | (word & beyond_ascii);
  }
  return marked == 0;
}

// Whether `text`, trimmed, holds two blanks in a row, which pvxin makes one.
bool HoldsTwoBlanks(Bytes text) {
  return std::string_view(reinterpret_cast<const char*>(text.data()), text.size()).find("  ") !=
         std::string_view::npos;
}

// Whether pvxin splits the name line "FIRST LAST" (LAST alone without a
// first name) at its last blank back into the two names.
bool NameComesBack(Bytes last, Bytes first) {
  if (!first.empty()) return !Holds(last, ' ');
  return last.empty() || !Holds(last.subspan(1), ' ');
}

bool TextComesBack(ContactRecordBytes record, bool code_page_437) {
  if (!BytesKept(record, code_page_437)) return false;
  for (const Field field : {kLastName, kFirstName, kCompany, kNotes, kStreet, kCity}) {
    if (HoldsTwoBlanks(Trimmed(record, field))) return false;
  }
  const Bytes state = Trimmed(record, kState);
  const Bytes zip_code = Trimmed(record, kZipCode);
  const Bytes zip4 = Trimmed(record, kZip4);
  return NameComesBack(Trimmed(record, kLastName), Trimmed(record, kFirstName)) &&
         Trimmed(record, kCity).size() < kCity.width && state.size() == kState.width &&
         state[0] != ' ' &&
         (zip_code.empty() || (zip_code.size() == kZipCode.width && AllDigits(zip_code))) &&
         (zip4.empty() || (zip4.size() == kZip4.width && AllDigits(zip4)));
}

}  // namespace

LabelLoss LossOf(ContactRecordBytes record, int code_page) {
  // The marker pvxin gives a label of five lines: too many.
  constexpr std::string_view kFiveLinesMarker = "*1";
  const Bytes mail_list = Trimmed(record, kMailList);
  const bool notes = !IsBlank(record, kNotes);
  const std::string_view marker = notes ? kFiveLinesMarker : "";
  if (!std::ranges::equal(mail_list, marker)) {
    if (mail_list.empty()) return LabelLoss::kNotes;
    return mail_list[0] == '*' ? LabelLoss::kMarked : LabelLoss::kMailList;
  }
  if (!IsBlank(record, kPhone)) return LabelLoss::kPhone;
  const bool lead_word_0 = record[0] == 0 && record[1] == 0;
  if (!lead_word_0 || !TextComesBack(record, code_page == kDosCodePage)) return LabelLoss::kOther;
  return LabelLoss::kNone;
}

std::uint64_t LabelLosses::lost() const {
  std::uint64_t lost = 0;
  for (std::size_t loss = 1; loss < counts_.size(); ++loss) lost += counts_[loss];
  return lost;
}

std::string LabelLosses::InWords(std::uint64_t records) const {
  constexpr std::string_view kLossWords[kLabelLossKinds] = {"",
                                                            "marked",
                                                            "with a mailing list",
                                                            "with notes, which pvxin marks",
                                                            "with a phone number",
                                                            "otherwise"};
  std::string each;
  for (std::size_t loss = 1; loss < counts_.size(); ++loss) {
    if (counts_[loss] == 0) continue;
    if (!each.empty()) each += ", ";
    each += std::to_string(counts_[loss]) + " " + std::string(kLossWords[loss]);
  }
  return std::to_string(lost()) + " of " + std::to_string(records) +
         (records == 1 ? " record" : " records") + " may not come back unchanged through pvxin (" +
         each + ")";
}

}  // namespace pvx
