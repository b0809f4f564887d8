#include "formats/vcard/vcard_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/contact_text.h"
#include "tests/support/test_contacts.h"

namespace pvx {
namespace {

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

TEST(VcardFileTest, CardPerRecordWithEscapedTextAndNoPropertyForABlankField) {
  const std::string kNotes = Repeated("\u00f6", 59) + "!";
  const std::string expected =
      "BEGIN:VCARD\r\n"
      "VERSION:3.0\r\n"
      "N:O'Brien\\, Jr.;Ann \"Nan\";;;\r\n"
      "FN:Ann \"Nan\" O'Brien\\, Jr.\r\n"
      "ORG:Smith\\; Sons \\\\ Co\r\n"
      "NOTE:M\u00fcller's note\r\n"
      "ADR:;;1 Main St;Z\u00fcrich;MA;02134-1234;\r\n"
      "TEL:617-555-1234\r\n"
      "CATEGORIES:XMAS\r\n"
      "UID:urn:uuid:37164158-66dd-50e1-86c8-8e64f25f42ec\r\n"
      "END:VCARD\r\n"
      // No ORG, TEL or ZIP+4; the notes (120 octets) are folded behind the 35th letter.
      "BEGIN:VCARD\r\n"
      "VERSION:3.0\r\n"
      "N:M\u00fcller;J\u00fcrgen;;;\r\n"
      "FN:J\u00fcrgen M\u00fcller\r\n"
      "NOTE:" +
      kNotes.substr(0, 70) + "\r\n " + kNotes.substr(70) +
      "\r\n"
      "ADR:;;Hauptstra\u00dfe 5;K\u00f6ln;;50667;\r\n"
      "UID:urn:uuid:4ee2d65e-35ae-58ce-8dfa-1d6945dbded9\r\n"
      "END:VCARD\r\n"
      // Blanks only: N and FN must be there, and FN must not be empty.
      "BEGIN:VCARD\r\n"
      "VERSION:3.0\r\n"
      "N:;;;;\r\n"
      "FN:Record 3\r\n"
      "UID:urn:uuid:b20b95b0-0783-52f5-aae2-6a6355d32398\r\n"
      "END:VCARD\r\n"
      // No name: FN is the company.
      "BEGIN:VCARD\r\n"
      "VERSION:3.0\r\n"
      "N:;;;;\r\n"
      "FN:Acme\\, Inc.\r\n"
      "ORG:Acme\\, Inc.\r\n"
      "TEL:555- 12-34\r\n"
      "UID:urn:uuid:1585cfda-fb35-5f9b-b30a-6e7f31de3df9\r\n"
      "END:VCARD\r\n";
  const Conversion conversion = RunConverter(&ConvertVcards, SampleContactFile(), kDosCodePage);
  EXPECT_EQ(conversion.result.status, ConvertStatus::kComplete);
  EXPECT_EQ(conversion.output, expected);
  EXPECT_EQ(conversion.transcript, " 4");
}

TEST(VcardFileTest, FormattedNameIsTheNameAsWrittenWhicheverPartThereIs) {
  const struct {
    TestContact contact;
    std::string formatted_name;
  } kCases[] = {
      {{.last_name = "Smith", .first_name = "Ann"}, "Ann Smith"},
      {{.last_name = "Smith", .company = "Acme"}, "Smith"},
      {{.first_name = "Ann", .company = "Acme"}, "Ann"},
      {{.notes = "no name, no company"}, "Record 1"},
      // A name or a company of control bytes only is none.
      {{.last_name = std::string(20, '\x01'), .company = "Acme"}, "Acme"},
      {{.last_name = "\x01Smith", .first_name = std::string(20, '\0')}, "Smith"},
      {{.first_name = "\x1B", .company = std::string(30, '\0')}, "Record 1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.formatted_name);
    const std::string card =
        RunConverter(&ConvertVcards, ContactFile({c.contact}), kDosCodePage).output;
    EXPECT_NE(card.find("\r\nFN:" + c.formatted_name + "\r\n"), std::string::npos) << card;
  }
}

TEST(VcardFileTest, LineBreaksAreEscapedAndOtherControlCharactersLeftOut) {
  const std::string card = RunConverter(&ConvertVcards,
                                        ContactFile({{.notes = "a\r\nb\nc\rd\te\x01\x7F"
                                                               "f"}}),
                                        kDosCodePage)
                               .output;
  EXPECT_NE(card.find("\r\nNOTE:a\\nb\\nc\\nd\tef\r\n"), std::string::npos) << card;
}

TEST(VcardFileTest, FieldsOfControlBytesOnlyGiveNoPropertyAndNoEmptyValue) {
  const std::string card = RunConverter(&ConvertVcards,
                                        ContactFile({{.last_name = std::string(20, '\x01'),
                                                      .first_name = "\x7F",
                                                      .company = std::string(30, '\0'),
                                                      .notes = "\x07\x1B",
                                                      .phone = std::string(10, '\x02'),
                                                      .street = "\x1A",
                                                      .zip4 = "\x03"}}),
                                        kDosCodePage)
                               .output;
  // The card's UID comes from the record's bytes, which the UID tests hold to their rule.
  const std::size_t uid = card.find("\r\nUID:urn:uuid:");
  ASSERT_NE(uid, std::string::npos) << card;
  const std::string without_uid = card.substr(0, uid) + card.substr(card.find("\r\n", uid + 2));
  EXPECT_EQ(without_uid, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:Record 1\r\nEND:VCARD\r\n");
}

TEST(VcardFileTest, ZipPlus4WithoutAZipCodeKeepsItsDashAndTheMailListIsOneEscapedCategory) {
  const struct {
    TestContact contact;
    std::string line;
    bool present;  // whether the card has a line that begins so
  } kCases[] = {
      {{.zip_code = "02134"}, "ADR:;;;;;02134;\r\n", true},
      {{.zip4 = "1234"}, "ADR:;;;;;-1234;\r\n", true},
      {{.city = "Ames", .zip_code = "50010", .zip4 = "0042"}, "ADR:;;;Ames;;50010-0042;\r\n", true},
      {{.mail_list = "*1, a;b\\"}, "CATEGORIES:*1\\, a\\;b\\\\\r\n", true},
      {{.mail_list = " *1"}, "CATEGORIES: *1\r\n", true},
      {{.last_name = "Smith", .mail_list = "\x01"}, "CATEGORIES:", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    const std::string card =
        RunConverter(&ConvertVcards, ContactFile({c.contact}), kDosCodePage).output;
    EXPECT_EQ(card.find("\r\n" + c.line) != std::string::npos, c.present) << card;
  }
}

// The lines of `cards`, split at CR LF.
std::vector<std::string> Lines(const std::string& cards) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < cards.size();) {
    const std::size_t end = cards.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "no CR LF after the last line";
      break;
    }
    lines.push_back(cards.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(VcardFileTest, LinesAreFoldedAt75OctetsNeverInsideALetterOrAnEscape) {
  // A prefix of 0 to 3 octets moves each fold across every octet of the letters after it.
  const struct {
    int code_page;
    std::string letter;  // in the code page
    std::string written;
  } kLetters[] = {
      {437, "\x81", "\u00fc"},  // two octets
      {437, "\xB0", "\u2591"},  // three octets
      {1252, "\x80", "\u20ac"},
      {1252, ",", "\\,"},  // an escape
  };
  for (const auto& letter : kLetters) {
    for (int prefix = 0; prefix <= 3; ++prefix) {
      SCOPED_TRACE(letter.written + " after " + std::to_string(prefix));
      const std::string notes = std::string(prefix, 'x') + Repeated(letter.letter, 60 - prefix);
      const std::string cards =
          RunConverter(&ConvertVcards, ContactFile({{.notes = notes}}), letter.code_page).output;
      std::string unfolded;
      std::string previous;
      for (const std::string& line : Lines(cards)) {
        EXPECT_LE(line.size(), kVcardLineOctets) << line;
        if (line.starts_with(' ')) {
          // Neither a letter's later octets nor an escape's second half begins a line.
          EXPECT_FALSE((line[1] & 0xC0) == 0x80 || line[1] == ',') << line;
          // The line before was filled until the next letter or escape (3 octets at most) did not
          // fit.
          EXPECT_GT(previous.size() + 3, kVcardLineOctets) << previous;
          unfolded += line.substr(1);
        } else {
          unfolded += "\n" + line;
        }
        previous = line;
      }
      EXPECT_NE(unfolded.find("\nNOTE:" + std::string(prefix, 'x') +
                              Repeated(letter.written, 60 - prefix) + "\n"),
                std::string::npos)
          << unfolded;
    }
  }
}

}  // namespace
}  // namespace pvx
