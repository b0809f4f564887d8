#include "formats/vcard/vcard_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "common/memory_file.h"
#include "formats/contact_columns.h"
#include "formats/vcard/vcard_file.h"
#include "tests/support/test_contacts.h"

namespace pvx {
namespace {

struct ReadList {
  std::vector<ListedContact> contacts;
  int error = 0;
  std::string malformed;
  std::uint64_t skipped = 0;
  std::vector<std::string> unknown_columns;
};

// Reads every contact of `cards`, a few bytes at a time.
ReadList ReadCards(const std::string& cards, std::size_t chunk = 7) {
  MemoryInput input(cards, chunk);
  VcardListReader reader(input);
  ReadList list;
  for (ListedContact contact; reader.Next(contact);) list.contacts.push_back(contact);
  list.error = reader.error();
  list.malformed = reader.malformed();
  list.skipped = reader.skipped();
  list.unknown_columns = reader.unknown_columns();
  return list;
}

// `text` in UTF-8 made code page 437, as pvxin gives the file to the reader.
std::string InCodePage437(std::string text) {
  Utf8LabelConverter converter;
  std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
  text.resize(converter.Convert(bytes, /*at_end=*/true).written);
  return text;
}

std::string TrimmedField(const ContactRecord& record, Field field) {
  std::string text(reinterpret_cast<const char*>(record.data()) + field.offset, field.width);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The telephone number as pvxout writes it: dashed, trailing blanks trimmed.
std::string DashedPhone(const ContactRecord& record) {
  const std::string digits(reinterpret_cast<const char*>(record.data()) + kPhone.offset,
                           kPhone.width);
  if (digits.find_first_not_of(' ') == std::string::npos) return "";
  std::string dashed = digits.substr(0, 3) + "-" + digits.substr(3, 3) + "-" + digits.substr(6);
  dashed.erase(dashed.find_last_not_of(' ') + 1);
  return dashed;
}

// A field's text as pvxin may write it: empty, full, with leading blanks,
// and with the bytes that vCards escape or convert. `alphabet` is what the
// text is made of.
std::string RandomText(std::mt19937& random, std::size_t width, const std::string& alphabet) {
  std::uniform_int_distribution<int> shape(0, 5);
  std::uniform_int_distribution<std::size_t> length(1, width);
  std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
  const int kind = shape(random);
  if (kind == 0) return "";
  std::string text(kind == 1 ? width : length(random), ' ');
  for (char& c : text) c = alphabet[letter(random)];
  if (kind == 2) text.replace(0, std::min<std::size_t>(2, text.size()), "  ");
  return text;
}

// Every byte a contact record's text may hold: printable ASCII, the tab and
// code page 437's upper half, with the signs that vCards escape more often.
std::string TextAlphabet() {
  std::string alphabet = "\t,;\\\\\"  :=*1";
  for (int byte = 0x20; byte < 0x7F; ++byte) alphabet.push_back(static_cast<char>(byte));
  for (int byte = 0x80; byte <= 0xFF; ++byte) alphabet.push_back(static_cast<char>(byte));
  return alphabet;
}

TEST(VcardReaderTest, EveryFieldOfPvxoutsCardsComesBackAsTheRecordHeldIt) {
  std::mt19937 random(31);
  const std::string text = TextAlphabet();
  constexpr Field kFields[] = {kLastName, kFirstName, kCompany, kNotes,   kMailList, kPhone,
                               kStreet,   kCity,      kState,   kZipCode, kZip4};
  std::vector<ContactRecord> records(400);
  std::string file;
  for (ContactRecord& record : records) {
    record.fill(' ');
    for (const Field& field : kFields) {
      StoreText(record, field, RandomText(random, field.width, text));
    }
    file.append(record.begin(), record.end());
  }
  records.back().fill(' ');  // a record of blanks only: its card holds nothing
  file.replace(file.size() - kRecordSize, kRecordSize, std::string(kRecordSize, ' '));

  const Conversion conversion = RunConverter(&ConvertVcards, file, kDosCodePage);
  ASSERT_EQ(conversion.result.status, ConvertStatus::kComplete);
  const ReadList list = ReadCards(InCodePage437(conversion.output), 100);
  EXPECT_EQ(list.error, 0);
  EXPECT_EQ(list.malformed, "");
  EXPECT_EQ(list.unknown_columns, std::vector<std::string>{});
  EXPECT_EQ(list.skipped, 1u);
  ASSERT_EQ(list.contacts.size(), records.size() - 1);
  for (std::size_t i = 0; i + 1 < records.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i + 1));
    const ContactRecord& record = records[i];
    const ListedContact& contact = list.contacts[i];
    EXPECT_EQ(contact.text[kPartLastName], TrimmedField(record, kLastName));
    EXPECT_EQ(contact.text[kPartFirstName], TrimmedField(record, kFirstName));
    EXPECT_EQ(contact.text[kPartFullName], "");  // neither "Record 3" nor the company
    EXPECT_EQ(contact.text[kPartCompany], TrimmedField(record, kCompany));
    EXPECT_EQ(contact.text[kPartPhone], DashedPhone(record));
    EXPECT_EQ(contact.text[kPartStreet], TrimmedField(record, kStreet));
    EXPECT_EQ(contact.text[kPartCity], TrimmedField(record, kCity));
    EXPECT_EQ(contact.text[kPartState], TrimmedField(record, kState));
    EXPECT_EQ(contact.text[kPartZipCode], TrimmedField(record, kZipCode));
    EXPECT_EQ(contact.text[kPartZip4], TrimmedField(record, kZip4));
    EXPECT_EQ(contact.text[kPartNotes], TrimmedField(record, kNotes));
    EXPECT_EQ(contact.text[kPartMailList], TrimmedField(record, kMailList));
    // A card of no address is noted.
    const bool no_address =
        std::ranges::all_of(std::array{kStreet, kCity, kState, kZipCode, kZip4},
                            [&](Field f) { return TrimmedField(record, f).empty(); });
    EXPECT_EQ(contact.notes, no_address ? std::vector<std::string>{"the card holds no address"}
                                        : std::vector<std::string>{});
  }
}

// Three cards of 2.1 in code page 437, as pvxin gives them to the reader: the
// file's UTF-8 is code page 437 already, its quoted-printable is not.
const std::string kVersion21Cards =
    "BEGIN:VCARD\r\n"                                                                  // 1
    "VERSION:2.1\r\n"                                                                  // 2
    "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;Karl;Dr.;\r\n"  // 3
    "FN:Dr. J\x81rgen Karl M\x81ller\r\n"                                              // 4
    "ORG;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:Caf=E9 Cr=E8me;Paris\r\n"                 // 5
    "NOTE;ENCODING=QUOTED-PRINTABLE:a soft line =\r\n"                                 // 6
    "break=0D=0Aand a line break\r\n"                                                  // 7
    "ADR;HOME:;;1 Elm St;Boston;MA;02139-4307;USA\r\n"                                 // 8
    "item2.ADR;WORK;PREF:;Suite 5;100 Main St;Cambridge;MA;02142;United States\r\n"    // 9
    "TEL;HOME:617-555-0000\r\n"                                                        // 10
    "TEL;CELL;PREF:617-555-1234\r\n"                                                   // 11
    "CATEGORIES:Friends,Family\r\n"                                                    // 12
    "EMAIL;INTERNET:ann@example.com\r\n"                                               // 13
    "END:VCARD\r\n"                                                                    // 14
    "\r\n"
    "begin:vcard\n"  // 16
    "version:2.1\n"
    "fn:Jos\x82 Garc\xA1"
    "a\n"                                // 18: no N, so the full name
    "note;charset=iso-8859-1:Caf\xE9\n"  // 19: 8-bit, as the file holds it
    "x-custom;charset=windows-1252;encoding=quoted-printable:=E9\n"
    "email:jose@example.com\n"
    "end:vcard\n"
    "BEGIN:VCARD\n"                                 // 23
    "N:Plain;=82\n"                                 // no quoted-printable: "=82" is text
    "ORG;ENCODING=QUOTED-PRINTABLE:=82t=C3=A9 =\n"  // no CHARSET: UTF-8 where valid
    "=FF\n"
    "NOTE;CHARSET=WINDOWS-1252;QUOTED-PRINTABLE:=E9t=E9\n"
    "TEL;CHARSET=X-NONE;QUOTED-PRINTABLE:555=2D1234\n"  // 28
    "END:VCARD\n";

TEST(VcardReaderTest, Version21QuotedPrintableCharsetsAndSoftLineBreaks) {
  const ReadList list = ReadCards(kVersion21Cards);
  EXPECT_EQ(list.malformed, "");
  ASSERT_EQ(list.contacts.size(), 3u);

  const ListedContact& first = list.contacts[0];
  EXPECT_EQ(first.start, "1");
  const struct {
    ContactPart part;
    std::string text;
    std::string where;
  } kFirst[] = {
      {kPartLastName, "M\x81ller", "3"},
      {kPartFirstName, "J\x81rgen Karl", "3"},
      {kPartFullName, "", ""},
      {kPartCompany, "Caf\x82 Cr\x8Ame", "5"},
      {kPartNotes, "a soft line break\r\nand a line break", "6"},
      {kPartStreet, "100 Main St, Suite 5", "9"},
      {kPartCity, "Cambridge", "9"},
      {kPartState, "MA", "9"},
      {kPartZipCode, "02142", "9"},
      {kPartZip4, "", ""},
      {kPartPhone, "617-555-1234", "11"},
      {kPartMailList, "Friends,Family", "12"},
  };
  for (const auto& c : kFirst) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(first.text[c.part], c.text);
    EXPECT_EQ(first.where[c.part], c.where);
  }
  EXPECT_EQ(first.notes, std::vector<std::string>{});

  const ListedContact& second = list.contacts[1];
  EXPECT_EQ(second.start, "16");
  EXPECT_EQ(second.text[kPartFullName],
            "Jos\x82 Garc\xA1"
            "a");
  EXPECT_EQ(second.where[kPartFullName], "18");
  EXPECT_EQ(second.text[kPartNotes], "Caf\x82");
  EXPECT_EQ(second.text[kPartStreet], "");

  const ListedContact& third = list.contacts[2];
  EXPECT_EQ(third.text[kPartFirstName], "=82");
  EXPECT_EQ(third.text[kPartCompany], "\x82t\x82 \xFF");
  EXPECT_EQ(third.text[kPartNotes], "\x82t\x82");
  EXPECT_EQ(third.text[kPartPhone], "555-1234");
  EXPECT_EQ(third.notes, (std::vector<std::string>{
                             "line 28: CHARSET=X-NONE is none that can be read: taken as UTF-8 "
                             "or code page 437",
                             "the card holds no address"}));
  EXPECT_EQ(list.unknown_columns, (std::vector<std::string>{"EMAIL", "X-CUSTOM"}));
}

TEST(VcardReaderTest, Version40PreferredAddressAndPhoneGroupsAndFoldedLines) {
  const std::string cards =
      "BEGIN:VCARD\r\n"
      "VERSION:4.0\r\n"
      "FN:Ann Smith\r\n"
      "N:Smith;Ann;;;\r\n"
      "item1.ADR;TYPE=home:;;1 Home Rd;Springfield;IL;62701;\r\n"  // 5
      "item1.X-ABLabel:Home\r\n"
      "item2.ADR;TYPE=work;PREF=2:;;2 Work Ave;Chicago;IL;60601;\r\n"
      "adr;type=\"work,voice\";pref=1:;;3 Best Blvd;Peo\r\n"  // 8: the preferred one
      " ria;IL;61602;U.S.A.\r\n"
      "TEL;VALUE=uri;TYPE=home:tel:+1-555-555-0001\r\n"
      "TEL;VALUE=uri;TYPE=\"cell,pref\":tel:+1-555-555-0002\r\n"  // 11
      "TEL;VALUE=uri;PREF=3:tel:+1-555-555-0003\r\n"
      "NOTE:first\\, with\\nescapes\\; \\\\ and\r\n"  // 13
      "\t a fold\r\n"
      "NOTE:second\r\n"
      "ORG:Acme;Research\r\n"
      "CATEGORIES:a,b\r\n"
      "Categories:c\\,d\r\n"
      "END:VCARD\r\n"
      "BEGIN:VCARD\r\n"  // 20
      "VERSION:4.0\r\n"
      "FN:Ludwig Beethoven\r\n"                      // no N
      "ADR:PO Box 12;;;Bonn;;53111;Deutschland\r\n"  // 23
      "END:VCARD\r\n";
  const ReadList list = ReadCards(cards, 3);
  EXPECT_EQ(list.malformed, "");
  ASSERT_EQ(list.contacts.size(), 2u);
  const ListedContact& ann = list.contacts[0];
  EXPECT_EQ(ann.text[kPartLastName], "Smith");
  EXPECT_EQ(ann.text[kPartFirstName], "Ann");
  EXPECT_EQ(ann.text[kPartFullName], "");
  EXPECT_EQ(ann.text[kPartStreet], "3 Best Blvd");
  EXPECT_EQ(ann.text[kPartCity], "Peoria");
  EXPECT_EQ(ann.where[kPartCity], "8");
  EXPECT_EQ(ann.text[kPartZipCode], "61602");
  EXPECT_EQ(ann.text[kPartPhone], "+1-555-555-0002");
  EXPECT_EQ(ann.where[kPartPhone], "11");
  EXPECT_EQ(ann.text[kPartNotes], "first, with\nescapes; \\ and a fold");
  EXPECT_EQ(ann.where[kPartNotes], "13");
  EXPECT_EQ(ann.text[kPartCompany], "Acme");
  EXPECT_EQ(ann.text[kPartMailList], "a,b,c,d");
  EXPECT_EQ(ann.notes, std::vector<std::string>{});  // U.S.A. is the United States

  const ListedContact& ludwig = list.contacts[1];
  EXPECT_EQ(ludwig.start, "20");
  EXPECT_EQ(ludwig.text[kPartFullName], "Ludwig Beethoven");
  EXPECT_EQ(ludwig.text[kPartStreet], "PO Box 12");
  EXPECT_EQ(ludwig.text[kPartCity], "Bonn");
  EXPECT_EQ(ludwig.notes, std::vector<std::string>{
                              "line 23: the address is in Deutschland, which has no field: left "
                              "out"});
  EXPECT_EQ(list.unknown_columns, std::vector<std::string>{"X-ABLABEL"});
}

TEST(VcardReaderTest, WhatIsNoCardIsMalformedAndReadingStopsThere) {
  const std::string kCard = "BEGIN:VCARD\r\nN:Smith;Ann\r\nEND:VCARD\r\n";
  const struct {
    std::string cards;
    std::size_t contacts;  // read before it stops
    std::string malformed;
  } kCases[] = {
      {"", 0, ""},
      {"\r\n \t\r\n" + kCard + "\r\n\r\n" + kCard + "  \r\n", 2, ""},
      {"Name: Ann Smith\r\n" + kCard, 0, "line 1: text outside a card"},
      {kCard + "END:VCARD\r\n", 1, "line 4: END:VCARD outside a card"},
      {kCard + "\r\nBEGIN:VCARD\r\nN:Doe;Jo\r\n", 1,
       "line 5: the card begun here has no END:VCARD"},
      {kCard + "BEGIN:VCARD\r\nN:Doe;Jo\r\nBEGIN:VCARD\r\nEND:VCARD\r\n", 1,
       "line 4: the card begun here has no END:VCARD"},
      {"BEGIN:VCARD\r\nN:Doe;Jo", 0, "line 1: the card begun here has no END:VCARD"},
      {kCard + "BEGIN:VCARD\r\nEND:VCARD\r\nN:Doe;Jo\r\n", 1, "line 6: text outside a card"},
      {"BEGIN:VCARDS\r\n" + kCard, 0, "line 1: text outside a card"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cards);
    const ReadList list = ReadCards(c.cards);
    EXPECT_EQ(list.contacts.size(), c.contacts);
    EXPECT_EQ(list.malformed, c.malformed);
    EXPECT_EQ(list.error, 0);
  }
}

TEST(VcardReaderTest, EmptyCardsAreSkippedAndNestedCardsPassedOver) {
  const std::string cards =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:Record 1\r\nUID:x\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\n"  // 7
      "VERSION:2.1\r\n"
      "N:Boss;Big\r\n"
      "AGENT:\r\n"
      "BEGIN:VCARD\r\n"
      "N:Helper;Little\r\n"
      "TEL:555-0000\r\n"
      "END:VCARD\r\n"
      "TEL:555-1111\r\n"
      "no colon here\r\n"  // 16
      "END:VCARD\r\n";
  const ReadList list = ReadCards(cards);
  EXPECT_EQ(list.malformed, "");
  EXPECT_EQ(list.skipped, 1u);
  ASSERT_EQ(list.contacts.size(), 1u);
  const ListedContact& boss = list.contacts[0];
  EXPECT_EQ(boss.start, "7");
  EXPECT_EQ(boss.text[kPartLastName], "Boss");
  EXPECT_EQ(boss.text[kPartPhone], "555-1111");
  EXPECT_EQ(boss.notes,
            (std::vector<std::string>{"line 16: a line that is no property, passed over",
                                      "the card holds no address"}));
  EXPECT_EQ(list.unknown_columns, std::vector<std::string>{"AGENT"});
}

TEST(VcardReaderTest, LongPropertiesAreCutAndNotedOnlyWhereAPartTakesThem) {
  std::string photo = "PHOTO;ENCODING=b:";
  for (int line = 0; line < 2000; ++line) photo += std::string(74, 'A') + "\r\n ";
  const std::string notes(kLongestVcardProperty + 100, 'n');
  const std::string cards = "BEGIN:VCARD\r\n" + photo + "\r\nNOTE:" + notes.substr(0, 5000) +
                            "\r\n " + notes.substr(5000) + "\r\nN:Smith\r\nEND:VCARD\r\n";
  const ReadList list = ReadCards(cards, 4096);
  EXPECT_EQ(list.malformed, "");
  ASSERT_EQ(list.contacts.size(), 1u);
  const ListedContact& contact = list.contacts[0];
  EXPECT_EQ(contact.text[kPartLastName], "Smith");
  EXPECT_EQ(contact.text[kPartNotes], notes.substr(0, kLongestVcardProperty - 5));
  EXPECT_EQ(contact.where[kPartNotes], "2003");
  EXPECT_EQ(contact.notes,
            (std::vector<std::string>{"line 2003: NOTE is longer than 8192 bytes: cut",
                                      "the card holds no address"}));
  // A line without its line end, as long as the file.
  const ReadList one_line = ReadCards("BEGIN:VCARD\r\nNOTE:" + std::string(100000, 'x'), 4096);
  EXPECT_EQ(one_line.malformed, "line 1: the card begun here has no END:VCARD");
}

TEST(VcardReaderTest, CategoriesOfManyPropertiesAreBoundedAsOneProperty) {
  // Three of 4,000 bytes: the third would make the mail list longer than a property.
  const std::string category(4000, 'c');
  std::string cards = "BEGIN:VCARD\r\nN:Lee\r\n";
  for (int i = 0; i < 4; ++i) cards += "CATEGORIES:" + category + "\r\n";
  cards += "CATEGORIES:d\r\nEND:VCARD\r\n";
  const ReadList list = ReadCards(cards, 1000);
  EXPECT_EQ(list.malformed, "");
  ASSERT_EQ(list.contacts.size(), 1u);
  const ListedContact& contact = list.contacts[0];
  EXPECT_EQ(contact.text[kPartMailList], category + "," + category + ",d");
  EXPECT_EQ(contact.where[kPartMailList], "3");
  EXPECT_EQ(contact.notes, (std::vector<std::string>{"line 5: CATEGORIES left out: the card's "
                                                     "categories would be longer than 8192 bytes",
                                                     "the card holds no address"}));
}

TEST(VcardReaderTest, ACardOfManyLinesThatAreNoPropertiesKeepsBoundedNotes) {
  std::string cards = "BEGIN:VCARD\r\nN:Lee\r\nADR:;;1 Oak Rd;Joliet;IL;60431\r\n";
  for (int i = 0; i < 1000; ++i) cards += "no property here\r\n";
  cards += "END:VCARD\r\nBEGIN:VCARD\r\nN:Kim\r\nADR:;;2 Elm St;Ames;IA;50010\r\nEND:VCARD\r\n";
  const ReadList list = ReadCards(cards, 1000);
  EXPECT_EQ(list.malformed, "");
  ASSERT_EQ(list.contacts.size(), 2u);
  const std::vector<std::string>& notes = list.contacts[0].notes;
  ASSERT_EQ(notes.size(), ListedContact::kMostNotes);
  EXPECT_EQ(notes.front(), "line 4: a line that is no property, passed over");
  EXPECT_EQ(notes.back(), "more notes left out");
  // The next card starts with none of them.
  EXPECT_TRUE(list.contacts[1].notes.empty());
}

TEST(VcardReaderTest, AFailedReadIsPassedOn) {
  const std::string cards = "BEGIN:VCARD\r\nN:Smith;Ann\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:Doe\r\n";
  MemoryInput input(cards, 5);
  input.FailAfterBytes(cards.size() - 3, EIO);
  VcardListReader reader(input);
  ListedContact contact;
  EXPECT_TRUE(reader.Next(contact));
  EXPECT_EQ(contact.text[kPartLastName], "Smith");
  EXPECT_FALSE(reader.Next(contact));
  EXPECT_EQ(reader.error(), EIO);
  EXPECT_EQ(reader.malformed(), "");
}

}  // namespace
}  // namespace pvx
