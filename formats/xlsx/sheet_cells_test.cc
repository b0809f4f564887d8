#include "formats/xlsx/sheet_cells.h"

#include <gtest/gtest.h>

#include <string>

namespace pvx {
namespace {

TEST(SheetCellsTest, ReferenceNamesItsColumnAndRow) {
  const struct {
    const char* reference;
    std::optional<CellPlace> place;
  } kCases[] = {
      {"A1", CellPlace{0, 1}},
      {"C12", CellPlace{2, 12}},
      {"c12", CellPlace{2, 12}},
      {"$C$12", CellPlace{2, 12}},
      {"Z9", CellPlace{25, 9}},
      {"AA3", CellPlace{26, 3}},
      {"XFD1048576", CellPlace{16383, 1048576}},
      {"XFE1", std::nullopt},
      {"A1048577", std::nullopt},
      {"AAAA1", std::nullopt},
      {"A0", std::nullopt},
      {"A01", std::nullopt},
      {"12", std::nullopt},
      {"C", std::nullopt},
      {"C1x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reference);
    const std::optional<CellPlace> place = ParseCellReference(c.reference);
    ASSERT_EQ(place.has_value(), c.place.has_value());
    if (!place) continue;
    EXPECT_EQ(place->column, c.place->column);
    EXPECT_EQ(place->row, c.place->row);
  }
}

TEST(SheetCellsTest, ColumnIsNamedByItsLetters) {
  EXPECT_EQ(ColumnLetters(0), "A");
  EXPECT_EQ(ColumnLetters(25), "Z");
  EXPECT_EQ(ColumnLetters(26), "AA");
  EXPECT_EQ(ColumnLetters(701), "ZZ");
  EXPECT_EQ(ColumnLetters(702), "AAA");
  EXPECT_EQ(ColumnLetters(16383), "XFD");
}

TEST(SheetCellsTest, SheetIsQuotedWhereAReferenceNeedsIt) {
  EXPECT_EQ(SheetPrefix("Sheet1"), "Sheet1!");
  EXPECT_EQ(SheetPrefix("my_list.2"), "my_list.2!");
  EXPECT_EQ(SheetPrefix("My Sheet"), "'My Sheet'!");
  EXPECT_EQ(SheetPrefix("Bob's"), "'Bob''s'!");
  EXPECT_EQ(SheetPrefix("2024"), "'2024'!");
}

TEST(SheetCellsTest, ExcelEscapesAreDecodedAndNothingElse) {
  const struct {
    const char* text;
    const char* decoded;
  } kCases[] = {
      {"a_x000D_b", "a\rb"},
      {"_x005F_", "_"},
      {"_x005F_x000D_", "_x000D_"},
      {"x_x0041_y_x00", "xAy_x00"},
      {"_x00e9_", "\xC3\xA9"},
      {"_x20AC_", "\xE2\x82\xAC"},
      {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
      {"_xD83D_", "_xD83D_"},
      {"_xDE00_", "_xDE00_"},
      {"_X0041_", "_X0041_"},
      {"_x041_", "_x041_"},
      {"_x00411_", "_x00411_"},
      {"_x00G1_", "_x00G1_"},
      {"snake_case_x", "snake_case_x"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    DecodeExcelEscapes(text);
    EXPECT_EQ(text, c.decoded);
  }
}

TEST(SheetCellsTest, NumberIsShownAsItWasTyped) {
  const struct {
    const char* value;
    const char* shown;
  } kCases[] = {
      {"2139", "2139"},
      {"2139.0", "2139"},
      {"2.139E3", "2139"},
      {"6175551234", "6175551234"},
      {"999999999999999", "999999999999999"},
      {"1E+15", "1E+15"},
      {"-42", "-42"},
      {"-0", "0"},
      {"2139.5", "2139.5"},
      {"0.30000000000000004", "0.3"},
      {"1E+20", "1E+20"},
      {"1.5E-7", "1.5E-07"},
      {"not a number", "not a number"},
      {"12abc", "12abc"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ShownNumber(c.value), c.shown);
  }
}

}  // namespace
}  // namespace pvx
