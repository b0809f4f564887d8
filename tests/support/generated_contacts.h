// Contact records made at random from a seed, for the round trips of the
// readers of contact lists: each field empty, of blanks, full, with leading or
// trailing blanks, of bytes drawn from an alphabet; and what a reader must
// give back for each of its parts.
#ifndef PVX_TESTS_SUPPORT_GENERATED_CONTACTS_H_
#define PVX_TESTS_SUPPORT_GENERATED_CONTACTS_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>

#include "common/contact_record.h"
#include "formats/contact_list.h"

namespace pvx {

struct PartField {
  ContactPart part;
  Field field;
};

// The part of a contact list that each field of a record comes back as.
inline constexpr std::array<PartField, 11> kRecordParts{{
    {kPartLastName, kLastName},
    {kPartFirstName, kFirstName},
    {kPartCompany, kCompany},
    {kPartNotes, kNotes},
    {kPartMailList, kMailList},
    {kPartPhone, kPhone},
    {kPartStreet, kStreet},
    {kPartCity, kCity},
    {kPartState, kState},
    {kPartZipCode, kZipCode},
    {kPartZip4, kZip4},
}};

// Every byte of code page 437 that a text field of a record pvxin writes may
// hold: the printable ones and the tab.
inline std::string RecordTextBytes() {
  std::string bytes = "\t";
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte != 0x7F) bytes += static_cast<char>(byte);
  }
  return bytes;
}

// `count` records, the second one all blanks, each other field's text drawn
// from `alphabet` (the signs the formats escape weighted up).
inline std::string GeneratedContactFile(unsigned seed, std::size_t count,
                                        std::string_view alphabet) {
  std::mt19937 random(seed);
  const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  constexpr std::string_view kEscaped = ",\";\\\t\"'";
  std::string file;
  for (std::size_t number = 0; number < count; ++number) {
    ContactRecord record;
    record.fill(' ');
    record[0] = 0x01;
    for (const PartField& part : kRecordParts) {
      if (number == 1) break;
      const std::span<std::uint8_t> field = FieldBytes(record, part.field);
      const std::size_t style = below(6);
      if (style == 0) continue;  // blanks
      const std::size_t begin = style == 1 ? below(std::min<std::size_t>(3, field.size())) : 0;
      const std::size_t end = style == 2 ? field.size() : begin + 1 + below(field.size() - begin);
      for (std::size_t at = begin; at < end; ++at) {
        field[at] =
            below(4) == 0 ? kEscaped[below(kEscaped.size())] : alphabet[below(alphabet.size())];
      }
      if (part.part == kPartMailList && style == 3)
        std::ranges::copy(std::string_view("*1"), field.begin());
    }
    file.append(record.begin(), record.end());
  }
  return file;
}

// What a reader gives back for `part` of `record`: the field up to its last
// byte that is not a blank; the telephone number with the dashes pvxout puts
// in (3 bytes, a dash, 3, a dash, 4), empty for one of blanks.
inline std::string ExpectedPart(ContactRecordBytes record, const PartField& part) {
  std::string text(reinterpret_cast<const char*>(record.data()) + part.field.offset,
                   part.field.width);
  if (part.part == kPartPhone) {
    if (text.find_first_not_of(' ') == std::string::npos) return {};
    // Appended, not inserted: GCC 12 warns wrongly of insert() when it optimises.
    std::string dashed = text.substr(0, 3);
    dashed += '-';
    dashed.append(text, 3, 3);
    dashed += '-';
    dashed.append(text, 6, std::string::npos);
    text = std::move(dashed);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace pvx

#endif  // PVX_TESTS_SUPPORT_GENERATED_CONTACTS_H_
