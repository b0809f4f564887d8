#include "formats/pdf/address_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_contacts.h"

namespace pvx {
namespace {

std::vector<std::string> BlockOf(const TestContact& contact, int code_page = kDosCodePage) {
  const std::string bytes = ContactFile({contact});
  ContactRecord record;
  std::copy(bytes.begin(), bytes.end(), record.begin());
  ContactText text(code_page);
  text.Load(record);
  std::vector<std::string> lines;
  AddressBlockLines(text, lines);
  return lines;
}

TEST(AddressBlockTest, LinesAreTheLabelsWithoutBlankLinesAndWords) {
  const struct {
    const char* name;
    TestContact contact;
    std::vector<std::string> lines;
  } kCases[] = {
      {"every line",
       {"Smith", "Ann B.", "Acme Inc", "Room 5", "XMAS", "6175551234", "1 Main St", "Cambridge",
        "MA", "02139", "4307"},
       {"Ann B. Smith", "Acme Inc", "Room 5", "1 Main St", "Cambridge MA 02139-4307"}},
      // The mailing list and the telephone number are on no label.
      {"a name and a city line",
       {.last_name = "Smith",
        .mail_list = "XMAS",
        .phone = "6175551234",
        .city = "Ames",
        .state = "IA",
        .zip_code = "50010"},
       {"Smith", "Ames IA 50010"}},
      {"a first name alone", {.first_name = "Ann"}, {"Ann"}},
      {"a company and no name",
       {.company = "Acme", .street = "1 Oak Rd", .city = "Ames"},
       {"Acme", "1 Oak Rd", "Ames"}},
      {"ZIP+4 without a ZIP code",
       {.city = "Ames", .state = "IA", .zip4 = "4321"},
       {"Ames IA 4321"}},
      {"ZIP+4 alone", {.zip4 = "4321"}, {"4321"}},
      {"a state and ZIP code only", {.state = "IA", .zip_code = "50010"}, {"IA 50010"}},
      {"blanks only", {}, {}},
      // Letters of the code page come as UTF-8; control bytes are no text.
      {"letters beyond ASCII",
       {.last_name = "M\x81ller", .first_name = "J\x81rgen", .city = "Z\x81rich"},
       {"J\u00fcrgen M\u00fcller", "Z\u00fcrich"}},
      {"control bytes only", {.last_name = "\x01\x02", .company = std::string(3, '\0')}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BlockOf(c.contact), c.lines);
  }
}

TEST(AddressBlockTest, LinesOfAnEarlierRecordDoNotStay) {
  const std::string bytes = ContactFile(
      {{"Smith", "Ann", "Acme", "Room 5", "", "", "1 Main St", "Cambridge", "MA", "02139", "4307"},
       {.last_name = "Jones"}});
  ContactText text(kDosCodePage);
  std::vector<std::string> lines;
  for (const auto& [at, expected] :
       {std::pair<std::size_t, std::vector<std::string>>{
            0, {"Ann Smith", "Acme", "Room 5", "1 Main St", "Cambridge MA 02139-4307"}},
        {kRecordSize, {"Jones"}}}) {
    ContactRecord record;
    std::copy_n(bytes.begin() + at, kRecordSize, record.begin());
    text.Load(record);
    AddressBlockLines(text, lines);
    EXPECT_EQ(lines, expected);
    EXPECT_LE(lines.size(), kAddressBlockMostLines);
  }
}

}  // namespace
}  // namespace pvx
