#include "formats/column_names.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/contact_columns.h"

namespace pvx {
namespace {

TEST(ColumnNamesTest, EveryColumnPvxoutWritesNamesItsOwnPart) {
  // pvxout's header row must read back as the parts its columns came from.
  const ContactPart expected[] = {kPartLastName, kPartFirstName, kPartCompany, kPartPhone,
                                  kPartStreet,   kPartCity,      kPartState,   kPartZipCode,
                                  kPartZip4,     kPartMailList,  kPartNotes};
  static_assert(std::size(expected) == kContactColumns.size());
  for (std::size_t i = 0; i < kContactColumns.size(); ++i) {
    const auto meaning = MeaningOfColumn(kContactColumns[i].field.name);
    ASSERT_TRUE(meaning.has_value()) << kContactColumns[i].field.name;
    EXPECT_EQ(meaning->part, expected[i]) << kContactColumns[i].field.name;
    EXPECT_TRUE(meaning->joined_by.empty()) << kContactColumns[i].field.name;
  }
}

TEST(ColumnNamesTest, NamesAreComparedWithoutCaseBlanksOrPunctuation) {
  struct Case {
    std::string name;
    std::optional<ContactPart> part;
    std::string_view joined_by;
  };
  const Case cases[] = {
      {"Zip code", kPartZipCode, ""},
      {"zip-code", kPartZipCode, ""},
      {"  POSTAL_CODE ", kPartZipCode, ""},
      {"ZIP+4", kPartZip4, ""},
      {"Address 1 - Street", kPartStreet, ""},
      {"Address line 2", kPartStreet, ", "},
      {"Business Street 2", kPartStreet, ", "},
      {"Middle Name", kPartFirstName, " "},
      {"Family Name", kPartLastName, ""},
      {"Given Name", kPartFirstName, ""},
      {"Phone 1 - Value", kPartPhone, ""},
      {"Mobile Phone", kPartPhone, ""},
      {"Group Membership", kPartMailList, ""},
      {"State/Province", kPartState, ""},
      {"E-mail Address", std::nullopt, ""},
      {"Birthday", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"---", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const auto meaning = MeaningOfColumn(c.name);
    ASSERT_EQ(meaning.has_value(), c.part.has_value()) << c.name;
    if (!meaning) continue;
    EXPECT_EQ(meaning->part, *c.part) << c.name;
    EXPECT_EQ(meaning->joined_by, c.joined_by) << c.name;
  }
}

}  // namespace
}  // namespace pvx
