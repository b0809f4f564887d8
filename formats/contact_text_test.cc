#include "formats/contact_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "formats/csv/csv_table.h"
#include "formats/vcard/vcard_file.h"
#include "tests/support/test_contacts.h"

namespace pvx {
namespace {

ContactRecord Record(const TestContact& contact) {
  const std::string bytes = ContactFile({contact});
  ContactRecord record;
  std::copy(bytes.begin(), bytes.end(), record.begin());
  return record;
}

TEST(ContactTextTest, EveryCodePageOfTheTableConvertsAndHasAsciiAsItsLowerHalf) {
  // ASCII text is passed on unconverted, so iconv must give each such byte back as it is.
  std::string ascii;
  for (int byte = 1; byte < 0x80; ++byte) ascii += static_cast<char>(byte);
  for (const CodePage& code_page : kCodePages) {
    SCOPED_TRACE(code_page.number);
    EXPECT_EQ(ContactText(code_page.number).error(), 0) << IconvCodePageName(code_page.number);
    const iconv_t descriptor = iconv_open("UTF-8", IconvCodePageName(code_page.number).c_str());
    ASSERT_NE(descriptor, reinterpret_cast<iconv_t>(-1));
    std::string in = ascii;
    std::string out(ascii.size(), '\0');
    char* in_at = in.data();
    char* out_at = out.data();
    std::size_t in_left = in.size();
    std::size_t out_left = out.size();
    EXPECT_EQ(iconv(descriptor, &in_at, &in_left, &out_at, &out_left), 0u);
    EXPECT_EQ(out, ascii);
    iconv_close(descriptor);
  }
}

TEST(ContactTextTest, LettersBeyondAsciiBecomeUtf8OfTheirCodePage) {
  const struct {
    int code_page;
    std::string city;
    std::string utf8;
  } kCases[] = {
      {437, "Z\x81rich", "Z\u00fcrich"},
      {437, "\xE1\x9B\xB0", "\u00df\u00a2\u2591"},  // sharp s, cent sign, light shade
      {1252, "Z\xFCrich", "Z\u00fcrich"},
      {1252, "\x80 5", "\u20ac 5"},
      {1252, "a\x81z", "a\ufffdz"},  // 0x81 is no character of code page 1252
      {437, "\xFC", "\u207f"},       // the same byte means another letter in each
      {1252, "\xFC", "\u00fc"},
      {10000, "\x8A", "\u00e4"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.code_page) + " " + c.utf8);
    ContactText text(c.code_page);
    text.Load(Record({.city = c.city}));
    EXPECT_EQ(text.Text(kOutCity), c.utf8);
  }
}

TEST(ContactTextTest, TrailingBlanksGoAndLeadingOnesStay) {
  ContactText text(kDosCodePage);
  text.Load(Record({.last_name = "  Ann  B ", .first_name = ""}));
  EXPECT_EQ(text.Text(kOutLastName), "  Ann  B");
  EXPECT_FALSE(text.IsBlank(kOutLastName));
  EXPECT_EQ(text.Text(kOutFirstName), "");
  EXPECT_TRUE(text.IsBlank(kOutFirstName));
  // The text ending at every place of the field, the blanks after it passed
  // over several at a time, and blanks inside it kept.
  for (std::size_t end = 1; end <= kNotes.width; ++end) {
    SCOPED_TRACE(end);
    const std::string notes = end == 1 ? "a" : "a" + std::string(end - 2, ' ') + "b";
    text.Load(Record({.notes = notes}));
    EXPECT_EQ(text.Text(kOutNotes), notes);
  }
}

TEST(ContactTextTest, ControlBytesButTabAndLineBreaksAreLeftOutAndAFieldOfThemIsBlank) {
  using namespace std::string_literals;
  const struct {
    std::string notes;
    std::string text;  // empty: the field is blank
  } kCases[] = {
      {std::string(60, '\0'), ""}, {"\x01\x1B\x1F\x7F \x02", ""}, {"A\0n\x1Bn\x7F"s, "Ann"},
      {"Ann \x01\x7F", "Ann"},  // blanks before the control bytes at the end go too
      {"\x01 Ann", " Ann"},        {"a\tb\r\nc", "a\tb\r\nc"},
  };
  ContactText text(kDosCodePage);
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.notes));
    text.Load(Record({.notes = c.notes}));
    EXPECT_EQ(text.Text(kOutNotes), c.text);
    EXPECT_EQ(text.IsBlank(kOutNotes), c.text.empty());
  }
  text.Load(Record({.phone = std::string(10, '\x01')}));
  EXPECT_TRUE(text.IsBlank(kOutPhone));
  EXPECT_EQ(text.Text(kOutPhone), "");
  text.Load(Record({.phone = "617\x01"
                             "5551234"}));
  EXPECT_FALSE(text.IsBlank(kOutPhone));
  EXPECT_EQ(text.Text(kOutPhone), "617-55-5123");  // split as in the table, then left out
}

TEST(ContactTextTest, PhoneIsDashedAsInTheTableAndBlankWhenTheNumberIs) {
  const struct {
    std::string phone;
    std::string text;
  } kCases[] = {
      {"6175551234", "617-555-1234"},
      {"555 1234", "555- 12-34"},
      {"617", "617-   -"},  // the dashes are the table's; only the blanks behind them go
      {"", ""},
  };
  ContactText text(kDosCodePage);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.phone);
    text.Load(Record({.phone = c.phone}));
    EXPECT_EQ(text.Text(kOutPhone), c.text);
    EXPECT_EQ(text.IsBlank(kOutPhone), c.phone.empty());
  }
}

TEST(ContactTextTest, FieldThatFillsItsWidthWithThreeByteLettersIsConvertedWhole) {
  ContactText text(kDosCodePage);
  text.Load(Record({.notes = std::string(60, '\xB0')}));  // U+2591, three bytes each
  std::string expected;
  for (int i = 0; i < 60; ++i) expected += "\u2591";
  EXPECT_EQ(text.Text(kOutNotes), expected);
}

TEST(ContactTextTest, FailedOrShortReadAndFailedWriteEndBothTextFormats) {
  // Records whose text, over 70 bytes each, fills more than two write buffers in either format.
  std::string contacts;
  const std::string record = ContactFile({{.notes = std::string(60, ',')}});
  const std::uint32_t count = 4 * kConvertBufferSize / 70;
  for (std::uint32_t i = 0; i < count; ++i) contacts += record;
  const struct {
    const char* name;
    std::size_t input_length;  // bytes of the records given
    int read_fails_on_call;    // 0: no read fails
    int write_fails_on_call;   // 0: no write fails
    ConvertStatus status;
    int error;
  } kCases[] = {
      {"file ends inside a record", 2 * kRecordSize + 100, 0, 0, ConvertStatus::kReadFailed, 0},
      {"second read fails", contacts.size(), 2, 0, ConvertStatus::kReadFailed, EIO},
      {"first write fails", contacts.size(), 0, 1, ConvertStatus::kWriteFailed, ENOSPC},
      {"second write fails", contacts.size(), 0, 2, ConvertStatus::kWriteFailed, ENOSPC},
  };
  for (TextConverter convert : {&ConvertCsv, &ConvertVcards}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (convert == &ConvertCsv ? ", CSV" : ", vCard"));
      MemoryInput input(std::string_view(contacts).substr(0, c.input_length), kRecordSize);
      if (c.read_fails_on_call != 0) input.FailOnCall(c.read_fails_on_call, EIO);
      MemoryOutput output;
      if (c.write_fails_on_call != 0) output.FailOnCall(c.write_fails_on_call, ENOSPC);
      const Conversion conversion = RunConverter(convert, input, output, count, kDosCodePage);
      EXPECT_EQ(conversion.result.status, c.status);
      EXPECT_EQ(conversion.result.error, c.error);
      if (c.write_fails_on_call != 0) {
        EXPECT_EQ(output.calls(), c.write_fails_on_call);  // nothing more is tried
      }
    }
  }
}

TEST(ContactTextTest, StreamOfRecordsEndsAtItsEndAndNotInsideARecordInBothTextFormats) {
  const std::string contacts = SampleContactFile();
  const struct {
    const char* name;
    std::size_t input_length;
    std::uint32_t count;  // the most records the stream may hold
    ConvertStatus status;
    std::uint32_t records;
  } kCases[] = {
      {"whole records", contacts.size(), UINT32_MAX, ConvertStatus::kComplete, 4},
      {"no record", 0, UINT32_MAX, ConvertStatus::kComplete, 0},
      {"ends inside the third record", 2 * kRecordSize + 1, UINT32_MAX,
       ConvertStatus::kNotWholeRecords, 0},
      {"more records than it may hold", contacts.size(), 3, ConvertStatus::kTooManyRecords, 0},
  };
  for (TextConverter convert : {&ConvertCsv, &ConvertVcards}) {
    const std::string whole = RunConverter(convert, contacts, kDosCodePage).output;
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (convert == &ConvertCsv ? ", CSV" : ", vCard"));
      MemoryInput input(std::string_view(contacts).substr(0, c.input_length), 100);
      MemoryOutput output;
      const Conversion conversion = RunShowingProgress(output, [&](ProgressRow& progress) {
        return convert(input, output, c.count, kDosCodePage, progress, RecordsEnd::kAtEndOfStream);
      });
      EXPECT_EQ(conversion.result.status, c.status);
      EXPECT_EQ(conversion.result.records, c.records);
      if (c.records == 4) {
        EXPECT_EQ(conversion.output, whole);
      }
    }
  }
}

}  // namespace
}  // namespace pvx
