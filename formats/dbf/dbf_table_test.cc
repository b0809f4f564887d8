#include "formats/dbf/dbf_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pvx {
namespace {

std::string Bytes(const auto& array) { return std::string(array.begin(), array.end()); }

// The header as a reader of dBASE III tables expects it, spelled out byte by byte.
std::string ExpectedHeader(std::string stamp) {
  std::string header = "\x03" + stamp + std::string("\x81\x01\xDB\x00", 4) + std::string(20, '\0');
  const struct {
    std::string name;
    int length;
  } kFields[] = {{"LAST_NAME", 20}, {"FIRST_NAME", 20}, {"COMPANY", 30}, {"PHONE", 12},
                 {"STREET", 35},    {"CITY", 20},       {"STATE", 2},    {"ZIP_CODE", 5},
                 {"ZIP4", 4},       {"MAIL_LIST", 10},  {"NOTES", 60}};
  for (const auto& field : kFields) {
    std::string descriptor = field.name + std::string(11 - field.name.size(), '\0') + "C" +
                             std::string(4, '\0') + static_cast<char>(field.length) +
                             std::string(15, '\0');
    header += descriptor;
  }
  return header + "\x0D";
}

TEST(StampHeaderTest, FifthOfMarch1999Over300RecordsGivesThePublishedHeader) {
  const DbfHeader header = StampHeader({1999, 3, 5}, 300);
  EXPECT_EQ(Bytes(header), ExpectedHeader(std::string("\x63\x03\x05\x2C\x01\x00\x00", 7)));
}

TEST(StampHeaderTest, YearIsYearsSince1900AndCountIn32BitsLowestFirst) {
  const struct {
    DbfDate date;
    std::uint32_t count;
    std::string stamp;
  } kCases[] = {
      {{1900, 1, 1}, 2, std::string("\x00\x01\x01\x02\x00\x00\x00", 7)},
      {{1999, 12, 31}, 300, std::string("\x63\x0C\x1F\x2C\x01\x00\x00", 7)},
      {{2000, 1, 1}, 1, std::string("\x64\x01\x01\x01\x00\x00\x00", 7)},
      {{2026, 12, 31}, 70000, std::string("\x7E\x0C\x1F\x70\x11\x01\x00", 7)},
      {{2099, 2, 28}, 0xFFFFFFFF, std::string("\xC7\x02\x1C\xFF\xFF\xFF\xFF", 7)},
      {{2155, 6, 30}, 1, std::string("\xFF\x06\x1E\x01\x00\x00\x00", 7)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.date.year);
    EXPECT_EQ(Bytes(StampHeader(c.date, c.count)), ExpectedHeader(c.stamp));
  }
}

TEST(StampHeaderTest, LanguageDriverGoesIntoByte29Only) {
  std::string want = ExpectedHeader(std::string("\x7E\x03\x05\x01\x00\x00\x00", 7));
  want[29] = '\x01';
  EXPECT_EQ(Bytes(StampHeader({2026, 3, 5}, 1, 0x01)), want);
}

TEST(DbfLanguageDriverTest, CodePagesOfDosAndWindowsAreNamedAndOthersAreNot) {
  EXPECT_EQ(DbfLanguageDriver(437), 0x01);
  EXPECT_EQ(DbfLanguageDriver(850), 0x02);
  EXPECT_EQ(DbfLanguageDriver(1252), 0x03);
  for (const int unknown : {0, 1, 65001, -437, 28591}) {
    EXPECT_EQ(DbfLanguageDriver(unknown), std::nullopt) << unknown;
  }
  // Each code page has a byte of its own, and none is the byte of "no code page".
  std::set<int> bytes;
  for (const CodePage& code_page : kCodePages) {
    EXPECT_NE(code_page.dbf_language_driver, kDbfNoLanguageDriver) << code_page.number;
    EXPECT_TRUE(bytes.insert(code_page.dbf_language_driver).second) << code_page.number;
  }
}

ContactRecord Record(const std::string& bytes) {
  ContactRecord record;
  std::copy(bytes.begin(), bytes.end(), record.begin());
  return record;
}

std::string Convert(const ContactRecord& in) {
  DbfRecord out;
  out.fill(0x01);  // a byte left unwritten shows up: no input byte is 0x01
  PrepareRecordOut(out);
  ConvertRecord(in, out);
  return Bytes(out);
}

TEST(ConvertRecordTest, FieldsMoveToTheirColumnsWithThePhoneSplitAndTheLeadWordDropped) {
  // Every byte of the contact record is different, so a byte taken from the
  // wrong place, or the lead word carried over, cannot go unseen.
  std::string in(218, '\0');
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<char>(0x21 + i);
  const auto part = [&in](std::size_t offset, std::size_t width) {
    return in.substr(offset, width);
  };
  // Flag, names and company, the phone 3-3-4, street, city, state, ZIP, ZIP+4,
  // and then the mailing list and the notes, which come earlier in the contact record.
  std::string expected = " ";
  for (const std::string& piece :
       {part(2, 20), part(22, 20), part(42, 30), part(142, 3), std::string("-"), part(145, 3),
        std::string("-"), part(148, 4), part(152, 35), part(187, 20), part(207, 2), part(209, 5),
        part(214, 4), part(132, 10), part(72, 60)}) {
    expected += piece;
  }
  ASSERT_EQ(expected.size(), kDbfRecordSize);
  for (const char* lead : {"\x00\x00", "\xFF\xFF", "\x12\x34"}) {
    in[0] = lead[0];
    in[1] = lead[1];
    EXPECT_EQ(Convert(Record(in)), expected);
  }
}

TEST(ConvertRecordTest, AllBlankRecordIsBlankButForThePhoneDashes) {
  const std::string in = std::string(2, '\0') + std::string(216, ' ');
  const std::string expected = std::string(1 + 20 + 20 + 30, ' ') + "   -   -    " +
                               std::string(35 + 20 + 2 + 5 + 4 + 10 + 60, ' ');
  EXPECT_EQ(Convert(Record(in)), expected);
}

TEST(ConvertRecordTest, PhoneDigitsAreSplitThreeThreeFour) {
  ContactRecord in;
  in.fill(' ');
  StoreText(in, kPhone, "6175551234");
  EXPECT_EQ(Convert(in).substr(71, 12), "617-555-1234");
}

}  // namespace
}  // namespace pvx
