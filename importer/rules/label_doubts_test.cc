#include "importer/rules/label_doubts.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "importer/rules/block_assembler.h"
#include "tests/label_test_support.h"

namespace pvx {
namespace {

const StateTable& States() {
  static const StateTable states = InstalledStates();
  return states;
}

// A doubt as the test expects it.
struct Doubt {
  std::string_view kind;
  std::size_t line;
  std::string words;
  std::vector<std::string_view> fields;
  bool operator==(const Doubt&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Doubt& doubt) {
  out << doubt.kind << " line " << doubt.line << " \"" << doubt.words << "\" [";
  for (const std::string_view field : doubt.fields) out << " " << field;
  return out << " ]";
}

// The lines of a label on one line, for a trace.
std::string Joined(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += (joined.empty() ? "" : " / ") + line;
  return joined;
}

// The doubts of the label of `lines` as the block loop completes it, its record built.
std::vector<Doubt> DoubtsOf(const std::vector<std::string>& lines) {
  BlockAssembler assembler;
  assembler.KeepLinesAsRead();
  AssembleLabel(assembler, lines, States());
  std::vector<LabelDoubt> found;
  FindLabelDoubts(assembler, found);
  std::vector<Doubt> doubts;
  for (const LabelDoubt& doubt : found) {
    doubts.push_back({doubt.kind, doubt.line, doubt.words, doubt.fields});
  }
  return doubts;
}

const std::string kName = "Ann Lee";
const std::string kStreet = "1 Oak Rd";

// A label of a name, a street and `city_line`.
std::vector<std::string> WithCityLine(const std::string& city_line) {
  return {kName, kStreet, city_line};
}

// A label of `name_line`, a street and a city line that gives no doubt.
std::vector<std::string> WithNameLine(const std::string& name_line) {
  return {name_line, kStreet, "Boston MA 02108"};
}

TEST(LabelDoubtsTest, EachLineOfTheWrongShapeGivesItsDoubtAndWhatWentWhere) {
  const std::vector<std::string_view> kZipFields = {"ZIP_CODE", "ZIP4"};
  const std::vector<std::string_view> kNameFields = {"LAST_NAME", "FIRST_NAME"};
  const struct {
    std::vector<std::string> lines;
    std::vector<Doubt> doubts;
  } kCases[] = {
      // The city line's ZIP code and ZIP+4.
      {WithCityLine("New York NY 10001-12345"),
       {{doubt_kind::kZip4Digits, 2,
         "the city line \"New York NY 10001-12345\" has a ZIP+4 of 5 digits, 12345, not 4: "
         "ZIP_CODE holds 12345 and ZIP4 is empty",
         kZipFields}}},
      {WithCityLine("New York NY 10001-123"),
       {{doubt_kind::kZip4Digits, 2,
         "the city line \"New York NY 10001-123\" has a ZIP+4 of 3 digits, 123, not 4: "
         "ZIP_CODE is empty and ZIP4 is empty",
         kZipFields}}},
      {WithCityLine("New York NY 10001 1234"),
       {{doubt_kind::kZip4Blank, 2,
         "the city line \"New York NY 10001 1234\" parts the ZIP code 10001 and its ZIP+4 1234 "
         "by a blank, not a dash: ZIP_CODE is empty and ZIP4 is empty",
         kZipFields}}},
      {WithCityLine("Springfield IL 6270"),
       {{doubt_kind::kZipShort,
         2,
         "the city line \"Springfield IL 6270\" ends in a ZIP code of 4 digits, 6270, not 5, "
         "as when a leading zero went astray: ZIP_CODE is empty",
         {"ZIP_CODE"}}}},
      {WithCityLine("Boston MA 2108-1234"),
       {{doubt_kind::kZipShort, 2,
         "the city line \"Boston MA 2108-1234\" ends in a ZIP code of 4 digits, 2108, not 5, "
         "as when a leading zero went astray: ZIP_CODE is empty and ZIP4 holds 1234",
         kZipFields}}},
      {WithCityLine("Agawam MA 100"),
       {{doubt_kind::kZipShort,
         2,
         "the city line \"Agawam MA 100\" ends in a ZIP code of 3 digits, 100, not 5, "
         "as when leading zeros went astray: ZIP_CODE is empty",
         {"ZIP_CODE"}}}},
      {WithCityLine("Denver CO"),
       {{doubt_kind::kStateNoZip,
         2,
         "the city line \"Denver CO\" ends in the state CO with no ZIP code behind it, so it "
         "was not taken apart: CITY holds \"Denver CO\", STATE and ZIP_CODE are empty",
         {"CITY", "STATE", "ZIP_CODE"}}}},
      {WithCityLine("Austin TX 02139"),
       {{doubt_kind::kZipState,
         2,
         "ZIP 02139 is not a TX ZIP code: ZIP codes from 021 belong to MA",
         {"ZIP_CODE", "STATE"}}}},
      {WithCityLine("Austin TX 06390"),
       {{doubt_kind::kZipState,
         2,
         "ZIP 06390 is not a TX ZIP code: ZIP codes from 063 belong to CT and NY",
         {"ZIP_CODE", "STATE"}}}},
      {WithCityLine("Austin TX 96910"),
       {{doubt_kind::kZipState,
         2,
         "ZIP 96910 is not a TX ZIP code: ZIP codes from 969 belong to FM, GU, MH, MP and PW",
         {"ZIP_CODE", "STATE"}}}},
      // Abroad.
      {WithCityLine("Toronto ON M5V 2T6"),
       {{doubt_kind::kForeignPostal,
         2,
         "the city line \"Toronto ON M5V 2T6\" ends in the Canadian postal code M5V 2T6, which "
         "no ZIP field holds: ZIP_CODE is empty and CITY holds \"Toronto ON M5V 2T6\"",
         {"ZIP_CODE", "CITY"}}}},
      {WithCityLine("Toronto ON m5v2t6"),
       {{doubt_kind::kForeignPostal,
         2,
         "the city line \"Toronto ON m5v2t6\" ends in the Canadian postal code m5v2t6, which "
         "no ZIP field holds: ZIP_CODE is empty and CITY holds \"Toronto\"",
         {"ZIP_CODE", "CITY"}}}},
      {{kName, "1 King St", "Toronto ON M5V 2T6", "Canada"},
       {{doubt_kind::kForeignCountry,
         3,
         "the last line \"Canada\" names another country and was taken as the city line: "
         "CITY holds \"Canada\" and STREET holds \"Toronto ON M5V 2T6\"",
         {"CITY", "STREET"}}}},
      {{kName, "10 Downing St", "London SW1A 2AA", "UNITED  KINGDOM"},
       {{doubt_kind::kForeignCountry,
         3,
         "the last line \"UNITED  KINGDOM\" names another country and was taken as the city "
         "line: CITY holds \"UNITED KINGDOM\" and STREET holds \"London SW1A 2AA\"",
         {"CITY", "STREET"}}}},
      // The name line.
      {WithNameLine("Robert L. Vance Jr."),
       {{doubt_kind::kNameSuffix, 0,
         "the name line \"Robert L. Vance Jr.\" ends in the suffix Jr.: LAST_NAME holds "
         "\"Jr.\" and FIRST_NAME holds \"Robert L. Vance\"",
         kNameFields}}},
      {WithNameLine("Robert Vance, iii"),
       {{doubt_kind::kNameSuffix, 0,
         "the name line \"Robert Vance, iii\" ends in the suffix iii: LAST_NAME holds \"iii\" "
         "and FIRST_NAME holds \"Robert Vance\"",
         kNameFields}}},
      {WithNameLine("Mary Major Ph.D."),
       {{doubt_kind::kNameSuffix, 0,
         "the name line \"Mary Major Ph.D.\" ends in the suffix Ph.D.: LAST_NAME holds "
         "\"Ph.D.\" and FIRST_NAME holds \"Mary Major\"",
         kNameFields}}},
      // The comma that parts the suffix is no comma of a name written last name first.
      {WithNameLine("Robert L. Vance, Jr."),
       {{doubt_kind::kNameSuffix, 0,
         "the name line \"Robert L. Vance, Jr.\" ends in the suffix Jr.: LAST_NAME holds "
         "\"Jr.\" and FIRST_NAME holds \"Robert L. Vance\"",
         kNameFields}}},
      {WithNameLine("Smith, John"),
       {{doubt_kind::kNameComma, 0,
         "the name line \"Smith, John\" holds a comma, as a name written last name first does: "
         "LAST_NAME holds \"John\" and FIRST_NAME holds \"Smith\"",
         kNameFields}}},
      {WithNameLine("Vance, Robert, Jr"),
       {{doubt_kind::kNameSuffix, 0,
         "the name line \"Vance, Robert, Jr\" ends in the suffix Jr: LAST_NAME holds \"Jr\" and "
         "FIRST_NAME holds \"Vance Robert\"",
         kNameFields},
        {doubt_kind::kNameComma, 0,
         "the name line \"Vance, Robert, Jr\" holds a comma, as a name written last name first "
         "does: LAST_NAME holds \"Jr\" and FIRST_NAME holds \"Vance Robert\"",
         kNameFields}}},
      // A phone number and a tab in a text field.
      {{kName, "(617) 555-1234", kStreet, "Boston MA 02108"},
       {{doubt_kind::kPhoneInText,
         1,
         "\"(617) 555-1234\" looks like a phone number but went into COMPANY; PHONE stays blank",
         {"COMPANY"}}}},
      {{kName, "Tel: +1 617.555.1234", kStreet, "Boston MA 02108"},
       {{doubt_kind::kPhoneInText,
         1,
         "\"Tel: +1 617.555.1234\" looks like a phone number but went into COMPANY; PHONE stays "
         "blank",
         {"COMPANY"}}}},
      {{"555-1234", kStreet, "Boston MA 02108"},
       {{doubt_kind::kPhoneInText,
         0,
         "\"555-1234\" looks like a phone number but went into LAST_NAME; PHONE stays blank",
         {"LAST_NAME"}}}},
      {{kName, "12\tOak Rd", "Boston MA 02108"},
       {{doubt_kind::kTabInField, 1, "the tab in \"12\\tOak Rd\" is kept in STREET", {"STREET"}}}},
      {{"Ann\tLee", kStreet, "Boston\tMA 02108"},
       {{doubt_kind::kTabInField,
         0,
         "the tab in \"Ann\\tLee\" is kept in LAST_NAME",
         {"LAST_NAME"}},
        {doubt_kind::kTabInField,
         2,
         "the tab in \"Boston\\tMA 02108\" is kept in CITY",
         {"CITY"}}}},
      // Several doubts of one label, each once, and the city line's last.
      {{"Smith, John", "617-555-1234", kStreet, "Austin TX 02139"},
       {{doubt_kind::kNameComma, 0,
         "the name line \"Smith, John\" holds a comma, as a name written last name first does: "
         "LAST_NAME holds \"John\" and FIRST_NAME holds \"Smith\"",
         kNameFields},
        {doubt_kind::kPhoneInText,
         1,
         "\"617-555-1234\" looks like a phone number but went into COMPANY; PHONE stays blank",
         {"COMPANY"}},
        {doubt_kind::kZipState,
         3,
         "ZIP 02139 is not a TX ZIP code: ZIP codes from 021 belong to MA",
         {"ZIP_CODE", "STATE"}}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Joined(c.lines));
    EXPECT_EQ(DoubtsOf(c.lines), c.doubts);
  }
}

TEST(LabelDoubtsTest, LinesThatOnlyLookAlikeGiveNoDoubt) {
  const std::vector<std::string> kLabels[] = {
      WithCityLine("New York NY 10001-1234"),
      WithCityLine("New York NY 100011234"),
      WithCityLine("New York NY 10001"),
      WithCityLine("Agawam MA 01001"),        // a leading zero kept
      WithCityLine("Stamford NY 06390"),      // the prefix both CT and NY have
      WithCityLine("Anywhere TX 21300"),      // a prefix the list does not know
      WithCityLine("Sydney NSW 2000"),        // four digits, but no state before them
      WithCityLine("Denver co"),              // a state code is written in capitals
      WithCityLine("Toronto ON D5V 2T6"),     // no Canadian code begins with D
      WithCityLine("Canada Falls ME 04000"),  // a country's name in a city line
      WithNameLine("Ann Jrs"),
      WithNameLine("Ann Ivy"),
      {kName, "Suite 1234567", kStreet, "Boston MA 02108"},
      {kName, "555-12345", kStreet, "Boston MA 02108"},
      {kName, "PO Box 6175551234", kStreet, "Boston MA 02108"},
      {kName, "\t", "Boston MA 02108"},  // a line of tabs alone is told as such elsewhere
  };
  for (const auto& lines : kLabels) {
    SCOPED_TRACE(Joined(lines));
    EXPECT_EQ(DoubtsOf(lines), std::vector<Doubt>{});
  }
}

}  // namespace
}  // namespace pvx
