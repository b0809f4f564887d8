#include "importer/lists/listed_record.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/label_test_support.h"

namespace pvx {
namespace {

std::string FieldText(const ContactRecord& record, Field field) {
  std::string text(reinterpret_cast<const char*>(record.data()) + field.offset, field.width);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

struct Built {
  ContactRecord record;
  std::vector<ListedNote> notes;
};

Built Build(const ListedContact& contact) {
  static const StateTable states = InstalledStates();
  Built built;
  built.record.fill('#');
  BuildListedRecord(contact, states, built.record, built.notes);
  return built;
}

ListedContact Contact(std::initializer_list<std::pair<ContactPart, std::string>> parts) {
  // Strings moved in, not assigned from a literal: GCC 12 warns wrongly of
  // that when it optimises (-Wrestrict).
  ListedContact contact;
  contact.start = std::string(1, '7');
  for (const auto& [part, text] : parts) {
    contact.text[part] = text;
    std::string place(1, 'C');
    place += std::to_string(part);
    contact.where[part] = std::move(place);
  }
  return contact;
}

std::string NotesOf(const Built& built) {
  std::string all;
  for (const ListedNote& note : built.notes) all += note.where + ": " + note.words + "\n";
  return all;
}

TEST(ListedRecordTest, EachPartIsFittedToItsFieldAndWhatWasMendedIsNoted) {
  struct Case {
    const char* what;
    ListedContact contact;
    Field field;
    std::string text;   // the field without its trailing blanks
    std::string notes;  // every note, "where: words\n"
  };
  const Case cases[] = {
      {"a full name split as a label's name line", Contact({{kPartFullName, "Mary Ann  Lee"}}),
       kFirstName, "Mary Ann", ""},
      {"its last word is the last name", Contact({{kPartFullName, "Lee, Mary"}}), kLastName, "Mary",
       ""},
      {"a full name is passed over when a name part is given",
       Contact({{kPartFullName, "Mary Lee"}, {kPartFirstName, "Ann"}}), kLastName, "", ""},
      {"a dashed phone as pvxout writes it", Contact({{kPartPhone, "617-555-1234"}}), kPhone,
       "6175551234", ""},
      {"a dashed phone with blanks, as pvxout trims it", Contact({{kPartPhone, "61 -5  -"}}),
       kPhone, "61 5", ""},
      {"a phone written otherwise", Contact({{kPartPhone, "+1 (617) 555-1234"}}), kPhone,
       "6175551234", ""},
      {"a phone of other than ten digits is fitted as it stands",
       Contact({{kPartPhone, "+44 20 7946 0958"}}), kPhone, "+44 20 794",
       "C4: PHONE cut from 16 to 10 bytes\n"},
      {"a state's name becomes its code", Contact({{kPartState, "massachusetts"}}), kState, "MA",
       ""},
      {"a code stays as it is", Contact({{kPartState, "ma"}}), kState, "ma", ""},
      {"a word that names no state is cut", Contact({{kPartState, "Atlantis"}}), kState, "At",
       "C7: STATE cut from 8 to 2 bytes\n"},
      {"a ZIP code with its ZIP+4", Contact({{kPartZipCode, "02139-4307"}}), kZip4, "4307", ""},
      {"nine digits are a ZIP code and its ZIP+4", Contact({{kPartZipCode, "021394307"}}), kZipCode,
       "02139", ""},
      {"a ZIP+4 of its own stays", Contact({{kPartZipCode, "02139-4307"}, {kPartZip4, "1"}}), kZip4,
       "1", "C8: ZIP_CODE cut from 10 to 5 bytes\n"},
      {"a line end becomes a blank", Contact({{kPartNotes, "one\r\ntwo\nthree"}}), kNotes,
       "one two three", "C10: NOTES held a line end, written as a blank\n"},
      {"NULs and Ctrl-Zs are left out, other control characters kept",
       Contact({{kPartCity, std::string("B\x01o\0s\tton\x1a\x7f", 11)}}), kCity, "B\x01os\tton\x7f",
       "C6: CITY held a NUL or a Ctrl-Z, left out\n"},
      {"trailing blanks never count as cut",
       Contact({{kPartCompany, std::string(30, 'c') + "     "}}), kCompany, std::string(30, 'c'),
       ""},
      {"a cut of a part without a place is told at the contact's start",
       [] {
         ListedContact c = Contact({});
         c.text[kPartMailList] = "one list too long";
         return c;
       }(),
       kMailList, "one list t", "7: MAIL_LIST cut from 17 to 10 bytes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Built built = Build(c.contact);
    EXPECT_EQ(FieldText(built.record, c.field), c.text);
    EXPECT_EQ(NotesOf(built), c.notes);
    EXPECT_EQ(built.record[0], 0);
    EXPECT_EQ(built.record[1], 0);
  }
}

TEST(ListedRecordTest, EveryByteOfTheRecordIsWrittenAndBlankWhereTheListGivesNothing) {
  const Built built = Build(Contact({}));
  ContactRecord blank;
  blank.fill(' ');
  blank[0] = blank[1] = 0;
  EXPECT_EQ(built.record, blank);
  EXPECT_TRUE(built.notes.empty());
}

// The contact pvxout's text formats give of `record`: each field without its
// trailing blanks, the telephone number with its dashes.
ListedContact AsExported(const ContactRecord& record) {
  ListedContact contact;
  const std::pair<ContactPart, Field> parts[] = {
      {kPartLastName, kLastName}, {kPartFirstName, kFirstName}, {kPartCompany, kCompany},
      {kPartStreet, kStreet},     {kPartCity, kCity},           {kPartState, kState},
      {kPartZipCode, kZipCode},   {kPartZip4, kZip4},           {kPartNotes, kNotes},
      {kPartMailList, kMailList}};
  for (const auto& [part, field] : parts) contact.text[part] = FieldText(record, field);
  std::string phone =
      std::string(reinterpret_cast<const char*>(record.data()) + kPhone.offset, 3) + "-" +
      std::string(reinterpret_cast<const char*>(record.data()) + kPhone.offset + 3, 3) + "-" +
      std::string(reinterpret_cast<const char*>(record.data()) + kPhone.offset + 6, 4);
  phone.erase(phone.find_last_not_of(' ') + 1);
  contact.text[kPartPhone] = phone == "   -   -" || phone == "-" ? "" : phone;
  return contact;
}

TEST(ListedRecordTest, ARecordAsPvxoutExportsItComesBackByteForByte) {
  // Records as pvxin writes them: any byte but a NUL, CR, LF or Ctrl-Z,
  // fields full or partly blank, blanks in front, states of two letters or
  // one, ZIP codes and ZIP+4s of digits or blank.
  std::mt19937 random(31);
  const auto text = [&](std::size_t width) {
    std::string t(std::uniform_int_distribution<std::size_t>(0, width)(random), ' ');
    for (char& c : t) {
      const int pick = std::uniform_int_distribution<int>(0, 9)(random);
      c = pick == 0   ? ' '
          : pick == 1 ? '\t'
          : pick == 2 ? '-'
                      : static_cast<char>(std::uniform_int_distribution<int>(0x01, 0xFF)(random));
      if (c == '\r' || c == '\n' || c == 0x1A) c = 'x';
    }
    return t;
  };
  for (int round = 0; round < 2000; ++round) {
    ContactRecord record;
    record.fill(' ');
    record[0] = record[1] = 0;
    for (const Field field :
         {kLastName, kFirstName, kCompany, kNotes, kMailList, kPhone, kStreet, kCity}) {
      StoreText(record, field, text(field.width));
    }
    const char* states[] = {"MA", "", "C", "tx"};
    StoreText(record, kState, states[round % 4]);
    StoreText(record, kZipCode, round % 3 == 0 ? "" : "02139");
    StoreText(record, kZip4, round % 5 == 0 ? "4307" : "");
    // A state's name in a field of two bytes is never more than two bytes,
    // and ten digits of a phone field are ten digits: nothing else is read.
    const Built built = Build(AsExported(record));
    ASSERT_EQ(built.record, record) << round;
    ASSERT_EQ(NotesOf(built), "") << round;
  }
}

}  // namespace
}  // namespace pvx
