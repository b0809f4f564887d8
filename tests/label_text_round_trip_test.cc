#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/label_generator.h"
#include "common/buffered_io.h"
#include "common/memory_file.h"
#include "formats/labels/label_file.h"
#include "formats/utf8_labels.h"
#include "importer/rules/label_importer.h"
#include "tests/label_test_support.h"

namespace pvx {
namespace {

using Records = std::vector<ContactRecord>;

ProgressRow& NoProgress() {
  static DiscardingOutput nowhere;
  static Console console(nowhere, /*is_terminal=*/false);
  static ProgressRow progress(console, 1, 1, "", "");
  return progress;
}

Records AsRecords(const std::string& bytes) {
  Records records(bytes.size() / kRecordSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::memcpy(records[i].data(), bytes.data() + i * kRecordSize, kRecordSize);
  }
  return records;
}

std::string AsBytes(const Records& records) {
  std::string bytes;
  for (const ContactRecord& record : records) bytes.append(record.begin(), record.end());
  return bytes;
}

// The records that pvxin writes from `labels`, read as it reads them: UTF-8 where they are.
Records Import(std::string_view labels) {
  MemoryInput in(labels);
  Utf8LabelInput text(in);
  MemoryOutput out;
  {
    BufferedWriter writer(out, 65536);
    const ImportResult result = ImportLabels(text, InstalledStates(), 0, writer, NoProgress());
    EXPECT_EQ(result.status, ImportStatus::kDone);
    writer.Flush();
  }
  return AsRecords(out.bytes());
}

std::string Labels(const Records& records, LabelLosses& losses, int code_page = kDosCodePage) {
  const std::string bytes = AsBytes(records);
  MemoryInput in(bytes);
  MemoryOutput out;
  const ConvertResult result = ConvertLabels(in, out, static_cast<std::uint32_t>(records.size()),
                                             code_page, NoProgress(), losses);
  EXPECT_EQ(result.status, ConvertStatus::kComplete);
  EXPECT_EQ(result.records, records.size());
  return out.bytes();
}

std::string Labels(const Records& records) {
  LabelLosses losses;
  return Labels(records, losses);
}

std::string Text(const ContactRecord& record, Field field) {
  const auto bytes = FieldBytes(record, field);
  return std::string(bytes.begin(), bytes.end());
}

std::string Describe(const ContactRecord& record) {
  std::string fields;
  for (const Field field : {kLastName, kFirstName, kCompany, kNotes, kMailList, kPhone, kStreet,
                            kCity, kState, kZipCode, kZip4}) {
    // Appended piece by piece: GCC 12 warns falsely of "[" + std::string.
    fields += '[';
    fields += Text(record, field);
    fields += ']';
  }
  return fields;
}

// Labels of every shape pvxin places a field from, as a user may type them:
// each line count, blank fields from lines of commas, names of one word, of
// one letter, with a leading blank or without a last name, cities blank or
// of 19 letters, ZIP codes with and without a ZIP+4, none, a ZIP+4 alone,
// tabs, letters in UTF-8 and in code page 437, and marked ones.
constexpr std::string_view kShapes =
    "Cher\r\n1 Elm St\r\nAda OK 74820\r\n\r\n"
    "X\r\n,\r\nAda OK 74820-1234\r\n\r\n"
    ", Smith\r\n2 Elm St\r\nBoise ID 83702\r\n\r\n"
    "Smith ,\r\n3 Elm St\r\nBoise ID 83702\r\n\r\n"
    ",,,\r\n4 Elm St\r\n, IL 62701\r\n\r\n"
    "Mary Ann Jones\r\nAcme Tool Co\r\nPO Box 9\r\nAlbany New York 12207\r\n\r\n"
    "Ann Lee\r\n,\r\n5 Oak Ave\r\nMiami FL 3310\r\n\r\n"
    "Ann Lee\r\n, Co\r\n, 6 Oak Ave\r\nAnytown XY 1234-5678\r\n\r\n"
    "Ann\tLee\r\nTab\tCo\r\n7\tOak\r\nRancho Palos Verdes CA 90275\r\n\r\n"
    "Jos\xC3\xA9 M\x81ller\r\nCaf\xC3\xA9 \xE2\x82\xAC\r\n8 Rue\r\nSalem OR 97301\r\n\r\n"
    "Jo Doe\r\n9 Elm\r\nSpringfield il 627011234\r\n\r\n"
    "Jo Doe\r\n10 Elm\r\nRye NY\r\n\r\n"
    "Purchasing Dept\r\nJo Doe\r\nNotes here\r\nAcme\r\n11 Elm\r\nAda OK 74820\r\n\r\n"
    "Jo Doe\r\nNotes\r\nAcme\r\n12 Elm\r\nAda OK 74820\r\n\r\n"
    "Alexandra Catherine Elizabeth Smith\r\n13 Elm\r\nAda OK 74820\r\n\r\n"
    "Jo Doe\r\n14 Elm\r\nNorth Richland Hills TX 76180\r\n\r\n"
    "Jo Doe\r\nAda OK 74820\r\n\r\n"
    "Ada OK 74820\r\n\r\n";

// For every record that pvxin writes from labels, those that LossOf() says
// nothing of come back byte for byte through their labels, and every one
// that pvxin did not mark is such a record. Of the others, only a marked one
// may come back too: pvxin may mark its label again the same way.
TEST(LabelFileTest, RecordsComeBackUnchangedWhereNothingIsLost) {
  const std::string sources[] = {MakeLabels(3000, /*unmarked=*/true), MakeMessyLabels(3000),
                                 std::string(kShapes)};
  for (const std::string& labels : sources) {
    const Records records = Import(labels);
    ASSERT_GT(records.size(), 10u);
    const Records back = Import(Labels(records));
    ASSERT_EQ(back.size(), records.size());
    std::size_t unchanged = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE(Describe(records[i]));
      const LabelLoss loss = LossOf(records[i], kDosCodePage);
      const bool lost = loss != LabelLoss::kNone;
      if (loss != LabelLoss::kMarked) {
        EXPECT_EQ(back[i] == records[i], !lost) << Describe(back[i]);
      }
      // Every record that pvxin did not mark is one that comes back.
      if (Text(records[i], kMailList) == std::string(kMailList.width, ' ')) {
        EXPECT_FALSE(lost);
      }
      unchanged += !lost;
    }
    EXPECT_GT(unchanged, records.size() / 4);
  }
}

ContactRecord RecordOf(std::string_view label) {
  const Records records = Import(std::string(label) + "\r\n\r\n");
  EXPECT_EQ(records.size(), 1u);
  return records.at(0);
}

void Put(ContactRecord& record, Field field, std::string_view text) {
  StoreText(record, field, text);
}

// Records that no label of pvxin's gives, each told by its loss, and none comes back.
TEST(LabelFileTest, WhatALabelCannotHoldIsToldByItsLoss) {
  const ContactRecord plain = RecordOf("Ann Lee\r\nAcme\r\n1 Elm St\r\nAda OK 74820");
  ASSERT_EQ(LossOf(plain, kDosCodePage), LabelLoss::kNone);
  const struct {
    const char* what;
    Field field;
    std::string_view text;
    LabelLoss loss;
    // A second field changed, where one does not make the case.
    Field other_field = kFirstName;
    std::optional<std::string_view> other_text = std::nullopt;
  } kCases[] = {
      {"a phone number", kPhone, "5551234567", LabelLoss::kPhone},
      {"a mailing list", kMailList, "CLIENTS", LabelLoss::kMailList},
      {"a marker of a cut text", kMailList, "*3", LabelLoss::kMarked},
      {"notes without their marker", kNotes, "Call first", LabelLoss::kNotes},
      {"a comma", kCompany, "Acme, Inc", LabelLoss::kOther},
      {"two blanks in a row", kStreet, "1  Elm St", LabelLoss::kOther},
      {"a control byte", kStreet, "1 Elm\x01St", LabelLoss::kOther},
      {"a line end", kStreet, "1 Elm\r\nSt", LabelLoss::kOther},
      {"a last name of two words", kLastName, "van Dyke", LabelLoss::kOther},
      {"a last name of two words alone", kLastName, "van Dyke", LabelLoss::kOther, kFirstName, ""},
      {"a last name with a blank in front", kLastName, " Dyke", LabelLoss::kOther},
      {"notes with another marker", kNotes, "Call first", LabelLoss::kMarked, kMailList, "*3"},
      {"notes with a comma", kNotes, "Call, then write", LabelLoss::kOther, kMailList, "*1"},
      {"notes with two blanks", kNotes, "Call  first", LabelLoss::kOther, kMailList, "*1"},
      {"a city of 20 letters", kCity, "Abcdefghijklmnopqrst", LabelLoss::kOther},
      {"a state of one letter", kState, "O", LabelLoss::kOther},
      {"no state", kState, "", LabelLoss::kOther},
      {"a ZIP code of letters", kZipCode, "7482A", LabelLoss::kOther},
      {"a ZIP+4 of three digits", kZip4, "123", LabelLoss::kOther},
      {"a lead word", {0, 2, "LeadWord"}, "\x01", LabelLoss::kOther},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ContactRecord record = plain;
    Put(record, c.field, c.text);
    if (c.other_text) Put(record, c.other_field, *c.other_text);
    EXPECT_EQ(LossOf(record, kDosCodePage), c.loss);
    LabelLosses losses;
    const Records back = Import(Labels({record}, losses));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_NE(back[0], record) << Describe(back[0]);
    EXPECT_EQ(losses.count(c.loss), 1u);
    EXPECT_EQ(losses.lost(), 1u);
  }
}

TEST(LabelFileTest, LettersBeyondAsciiComeBackOnlyFromCodePage437) {
  const ContactRecord record = RecordOf("Jos\x82 M\x81ller\r\n1 Elm St\r\nAda OK 74820");
  EXPECT_EQ(LossOf(record, kDosCodePage), LabelLoss::kNone);
  EXPECT_EQ(LossOf(record, 850), LabelLoss::kOther);
  EXPECT_EQ(LossOf(RecordOf("Jo Mu\r\n1 Elm St\r\nAda OK 74820"), 850), LabelLoss::kNone);
  // Every byte of code page 437 but the controls comes back.
  std::string all;
  for (int byte = 0x80; byte <= 0xFF; ++byte) all += static_cast<char>(byte);
  ContactRecord letters = record;
  for (std::size_t at = 0; at < all.size(); at += kStreet.width) {
    Put(letters, kStreet, std::string_view(all).substr(at, kStreet.width));
    ASSERT_EQ(LossOf(letters, kDosCodePage), LabelLoss::kNone);
    EXPECT_EQ(Import(Labels({letters})), Records{letters}) << at;
  }
}

TEST(LabelFileTest, BlocksHaveTheLinesThatPutEachFieldBack) {
  const struct {
    std::string_view label;  // as pvxin reads it
    std::string_view block;  // as it is written
  } kCases[] = {
      {"John Smith\r\n12 Elm St\r\nSpringfield, IL  62701",
       "John Smith\r\n12 Elm St\r\nSpringfield IL 62701\r\n\r\n"},
      {"Mary Ann Jones\r\nAcme Tool Co\r\nPO Box 9\r\nBoise Idaho 83702-1234",
       "Mary Ann Jones\r\nAcme Tool Co\r\nPO Box 9\r\nBoise ID 83702-1234\r\n\r\n"},
      {"Jo Doe\r\nDept 4\r\n,\r\n9 Elm\r\nAda OK 74820",
       "Jo Doe\r\nDept 4\r\n,\r\n9 Elm\r\nAda OK 74820\r\n\r\n"},
      {"Cher\r\n,\r\n, Tulsa OK 7482", "Cher\r\n,\r\n, Tulsa OK -----\r\n\r\n"},
      {"Cher\r\n1 Elm\r\n, OK 74820", "Cher\r\n1 Elm\r\n, OK 74820\r\n\r\n"},
      {"Smith ,\r\n, 4 Elm\r\nAnytown XY 1234-5678",
       "Smith ,\r\n, 4 Elm\r\nAnytown XY ------5678\r\n\r\n"},
      {", Smith\r\n1 Elm\r\nAda OK 74820", ", Smith\r\n1 Elm\r\nAda OK 74820\r\n\r\n"},
      {",,,\r\n1 Elm\r\nAda OK 74820", ",\r\n1 Elm\r\nAda OK 74820\r\n\r\n"},
      {"Jo M\x81ller\r\n1 Elm\r\nAda OK 74820",
       "Jo M\xC3\xBCller\r\n1 Elm\r\nAda OK 74820\r\n\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Labels({RecordOf(c.label)}), c.block);
  }
}

TEST(LabelFileTest, LossesAreToldInWordsInTheOrderOfTheirKinds) {
  LabelLosses losses;
  losses.Count(LabelLoss::kNone);
  losses.Count(LabelLoss::kPhone);
  EXPECT_EQ(losses.InWords(2),
            "1 of 2 records may not come back unchanged through pvxin (1 with a phone number)");
  losses.Count(LabelLoss::kOther);
  losses.Count(LabelLoss::kMarked);
  losses.Count(LabelLoss::kMarked);
  EXPECT_EQ(losses.InWords(5),
            "4 of 5 records may not come back unchanged through pvxin (2 marked, 1 with a phone "
            "number, 1 otherwise)");
  LabelLosses one;
  one.Count(LabelLoss::kNotes);
  EXPECT_EQ(one.InWords(1),
            "1 of 1 record may not come back unchanged through pvxin (1 with notes, which pvxin "
            "marks)");
}

TEST(LabelFileTest, OnlyTextThatBeginsWithALabelLooksLikeLabelText) {
  const struct {
    std::string_view text;
    bool labels;
  } kCases[] = {
      {"John Smith\r\n12 Elm St\r\nSpringfield IL 62701\r\n\r\nMore", true},
      {"\n\n  \nJohn Smith\n12 Elm St\nSpringfield, IL 62701 \n\n", true},
      {"Jo\rAda OK 74820-1234\r\r", true},
      {"Jo\nAda OK 748201234\n\n", true},
      {"Cher\r\n,\r\n, OK -----\r\n\r\n", true},
      {"Smith ,\r\nAnytown XY ------5678\r\n\r\n", true},
      {"the user's notes\n", false},
      {"the user's notes\n\nmore notes\n", false},
      {"John Smith\r\n12 Elm St\r\nSpringfield IL 62701\r\n", false},
      {"John Smith\r\nSpringfield IL 6270\r\n\r\n", false},
      {"John Smith\r\nSpringfield IL 62701-123\r\n\r\n", false},
      {"", false},
      {"\r\n\r\n", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(
        LooksLikeLabelText({reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()}),
        c.labels)
        << c.text;
  }
  // What the writer writes looks so, whatever its first record.
  for (const std::string_view label : {"Cher\r\n,\r\nAda", ",,,\r\n,\r\n, OK 1", "X\r\nY\r\nZ"}) {
    const std::string written = Labels({RecordOf(label)});
    EXPECT_TRUE(
        LooksLikeLabelText({reinterpret_cast<const std::uint8_t*>(written.data()), written.size()}))
        << written;
  }
}

}  // namespace
}  // namespace pvx
