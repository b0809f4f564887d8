#include "importer/rules/state_codes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "importer/rules/state_table.h"

namespace pvx {
namespace {

TEST(StateCodesTest, StatesTerritoriesAndMilitaryCodesAreCodesAndNothingElseIs) {
  const struct {
    const char* code;
    bool is_code;
  } kCases[] = {
      {"AL", true}, {"WY", true},   {"DC", true},  {"PR", true},  {"GU", true},  {"VI", true},
      {"AS", true}, {"MP", true},   {"FM", true},  {"MH", true},  {"PW", true},  {"AA", true},
      {"AE", true}, {"AP", true},   {"XY", false}, {"il", false}, {"Il", false}, {"ZZ", false},
      {"A", false}, {"ALA", false}, {"", false},   {"1A", false}, {"[A", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(IsUsStateCode(c.code), c.is_code);
  }
}

// The state-name table is made from the same list, so each of its names gives a code.
TEST(StateCodesTest, EveryAbbreviationOfTheSuppliedTableIsACode) {
  std::ifstream in(PVX_STATE_TABLE, std::ios::binary);
  const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(table.size() % kStateEntrySize, 0u);
  ASSERT_FALSE(table.empty());
  for (std::size_t at = 0; at < table.size(); at += kStateEntrySize) {
    const std::string abbreviation = table.substr(at, kStateAbbrevWidth);
    EXPECT_TRUE(IsUsStateCode(abbreviation)) << abbreviation;
  }
}

}  // namespace
}  // namespace pvx
