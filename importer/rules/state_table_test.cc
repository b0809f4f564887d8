#include "importer/rules/state_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace pvx {
namespace {

// One 32-byte entry: the abbreviation, the name filled out to 20 bytes, and a
// tail that the table must never read as part of the name.
std::string Entry(std::string_view abbrev, std::string_view name, char tail = 'z') {
  std::string entry(abbrev);
  entry += name;
  entry.resize(kStateAbbrevWidth + kStateNameWidth, ' ');
  entry.append(10, tail);
  return entry;
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string StateOf(const ContactRecord& record) {
  const auto bytes = FieldBytes(record, kState);
  return std::string(bytes.begin(), bytes.end());
}

class StateLookUpTest : public ::testing::Test {
 protected:
  void LoadEntries(const std::string& entries) {
    file_ = Bytes(entries);
    ASSERT_GT(table_.Load(file_), 0);
    record_.fill('x');
  }

  // The abbreviation written for `candidate`, or "none" when the look-up
  // fails; a failed look-up must leave STATE as it was.
  std::string LookUp(std::string_view candidate) {
    record_.fill('x');
    if (!table_.LookUpState(candidate, record_)) {
      EXPECT_EQ(StateOf(record_), "xx") << "a failed look-up wrote STATE";
      return "none";
    }
    return StateOf(record_);
  }

  std::vector<std::uint8_t> file_;
  StateTable table_;
  ContactRecord record_{};
};

TEST(StateTableLoadTest, IncompleteTailAndMissingEntriesAreNotCounted) {
  StateTable table;
  const std::string two = Entry("IL", "Illinois") + Entry("TX", "Texas");
  EXPECT_EQ(table.Load(Bytes(two + "NYNew Y")), 2);  // 70 bytes
  EXPECT_EQ(table.StateCount(), 2);

  // The tail was not taken as a third entry.
  ContactRecord record{};
  EXPECT_FALSE(table.LookUpState("New Y", record));

  EXPECT_EQ(table.Load(Bytes(Entry("IL", "Illinois").substr(0, 31))), 0);
  EXPECT_EQ(table.StateCount(), 0);
  EXPECT_FALSE(table.LookUpState("Illinois", record));
  EXPECT_EQ(table.Load({}), 0);
}

TEST(StateTableLoadTest, EntriesBeyondTheLastSlotAreIgnored) {
  std::string entries;
  for (int n = 0; n < kStateSlots; ++n) entries += Entry("AA", "State" + std::to_string(n));
  entries += Entry("ZZ", "Extra");
  StateTable table;
  EXPECT_EQ(table.Load(Bytes(entries)), kStateSlots);
  ContactRecord record{};
  EXPECT_TRUE(table.LookUpState("State54", record));
  EXPECT_FALSE(table.LookUpState("Extra", record));
}

TEST_F(StateLookUpTest, CaseIsFoldedForAToZOnlyBothWays) {
  LoadEntries(Entry("IL", "Illinois") + Entry("NY", "NEW YORK") + Entry("QQ", "\xc9tat") +
              Entry("RR", "Tab\tName"));
  EXPECT_EQ(LookUp("ILLINOIS"), "IL");
  EXPECT_EQ(LookUp("illinois"), "IL");
  EXPECT_EQ(LookUp("Illinois"), "IL");
  EXPECT_EQ(LookUp("new york"), "NY");
  EXPECT_EQ(LookUp("nEw YoRk"), "NY");
  // Bytes outside a to z are compared as they stand.
  EXPECT_EQ(LookUp("\xc9TAT"), "QQ");
  EXPECT_EQ(LookUp("\xe9TAT"), "none");
  EXPECT_EQ(LookUp("TAB\tNAME"), "RR");
  EXPECT_EQ(LookUp("Tab Name"), "none");
}

TEST_F(StateLookUpTest, UpperCasingTakesInZ) {
  LoadEntries(Entry("AZ", "Arizona") + Entry("ZZ", "ZANZIBAR"));
  EXPECT_EQ(LookUp("ARIZONA"), "AZ");
  EXPECT_EQ(LookUp("zanzibar"), "ZZ");
}

TEST_F(StateLookUpTest, OnlyTheStoredNameLosesItsTrailingBlanks) {
  LoadEntries(Entry("IL", "Illinois") + Entry("SP", " Spaced"));
  EXPECT_EQ(LookUp("Illinois "), "none");
  EXPECT_EQ(LookUp(" Illinois"), "none");
  EXPECT_EQ(LookUp("Illinoi"), "none");
  EXPECT_EQ(LookUp("Illinoiss"), "none");
  // Leading blanks of a stored name count.
  EXPECT_EQ(LookUp("Spaced"), "none");
  EXPECT_EQ(LookUp(" spaced"), "SP");
}

TEST_F(StateLookUpTest, TailBytesAreNotPartOfTheName) {
  // A name of 20 bytes reaches the tail: the tail must not be read as more name.
  LoadEntries(Entry("TW", "ABCDEFGHIJKLMNOPQRST", 'U'));
  EXPECT_EQ(LookUp("abcdefghijklmnopqrst"), "TW");
  EXPECT_EQ(LookUp("ABCDEFGHIJKLMNOPQRSTU"), "none");
  EXPECT_EQ(LookUp("ABCDEFGHIJKLMNOPQRSTUUUUUUUUUU"), "none");
}

TEST_F(StateLookUpTest, BlankNameMatchesOnlyTheEmptyCandidate) {
  LoadEntries(Entry("IL", "Illinois") + Entry("BL", ""));
  EXPECT_EQ(LookUp(""), "BL");
  EXPECT_EQ(LookUp(" "), "none");
}

TEST_F(StateLookUpTest, FirstMatchingSlotWinsAndAbbreviationIsCopiedUnchanged) {
  LoadEntries(Entry("ny", "New York") + Entry("NY", "New York") + Entry("I1", "Illinois"));
  EXPECT_EQ(LookUp("NEW YORK"), "ny");
  EXPECT_EQ(LookUp("Illinois"), "I1");
}

TEST_F(StateLookUpTest, LookUpWritesOnlyState) {
  LoadEntries(Entry("IL", "Illinois"));
  record_.fill('x');
  ASSERT_TRUE(table_.LookUpState("Illinois", record_));
  for (std::size_t i = 0; i < record_.size(); ++i) {
    if (i == kState.offset || i == kState.offset + 1) continue;
    ASSERT_EQ(record_[i], 'x') << "byte " << i;
  }
}

// The table the system is supplied with, made from data/states.txt.
class SuppliedStateTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(PVX_STATE_TABLE, std::ios::binary);
    ASSERT_TRUE(in) << "cannot open " << PVX_STATE_TABLE;
    file_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::uint8_t> file_;
};

TEST_F(SuppliedStateTableTest, HoldsFiftyFiveWellFormedEntries) {
  ASSERT_EQ(file_.size(), 55 * kStateEntrySize);
  StateTable table;
  EXPECT_EQ(table.Load(file_), 55);
  std::set<std::string> abbrevs;
  for (std::size_t n = 0; n < 55; ++n) {
    SCOPED_TRACE("entry " + std::to_string(n + 1));
    const std::uint8_t* entry = file_.data() + n * kStateEntrySize;
    EXPECT_TRUE(entry[0] >= 'A' && entry[0] <= 'Z' && entry[1] >= 'A' && entry[1] <= 'Z');
    EXPECT_NE(entry[2], ' ') << "name begins with a blank";
    EXPECT_TRUE(abbrevs.insert(std::string(entry, entry + 2)).second) << "abbreviation twice";
    for (std::size_t i = kStateAbbrevWidth + kStateNameWidth; i < kStateEntrySize; ++i) {
      EXPECT_EQ(entry[i], ' ');
    }
  }
}

TEST_F(SuppliedStateTableTest, FullNamesGiveTheirAbbreviations) {
  StateTable table;
  ASSERT_EQ(table.Load(file_), 55);
  const struct {
    const char* name;
    const char* abbrev;
  } kCases[] = {
      {"New York", "NY"},       {"district of columbia", "DC"},
      {"American Samoa", "AS"}, {"ILLINOIS", "IL"},
      {"Texas", "TX"},          {"Puerto Rico", "PR"},
      {"Guam", "GU"},           {"West Virginia", "WV"},
      {"Virginia", "VA"},       {"Wyoming", "WY"},
      {"Alabama", "AL"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ContactRecord record{};
    ASSERT_TRUE(table.LookUpState(c.name, record));
    EXPECT_EQ(StateOf(record), c.abbrev);
  }
  // Every entry is found by its own name, under its own abbreviation.
  for (std::size_t n = 0; n < 55; ++n) {
    const std::uint8_t* entry = file_.data() + n * kStateEntrySize;
    std::string name(entry + kStateAbbrevWidth, entry + kStateAbbrevWidth + kStateNameWidth);
    name.erase(name.find_last_not_of(' ') + 1);
    SCOPED_TRACE(name);
    ContactRecord record{};
    ASSERT_TRUE(table.LookUpState(name, record));
    EXPECT_EQ(StateOf(record), std::string(entry, entry + 2));
  }
}

}  // namespace
}  // namespace pvx
