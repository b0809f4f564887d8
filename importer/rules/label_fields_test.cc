#include "importer/rules/label_fields.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pvx {
namespace {

std::string FieldText(const ContactRecord& record, Field field) {
  const auto bytes = FieldBytes(record, field);
  return std::string(bytes.begin(), bytes.end());
}

// `text` filled out with blanks to the width of `field`, as the field should hold it.
std::string Filled(std::string text, Field field) {
  text.resize(field.width, ' ');
  return text;
}

// ---------------------------------------------------------------------------
// NormaliseLine

TEST(NormaliseLineTest, CommasGoAndBlankRunsBecomeOneBlank) {
  const struct {
    const char* line;
    const char* normalised;
  } kCases[] = {
      {"Springfield, IL  62704", "Springfield IL 62704"},
      {"Springfield ,IL", "Springfield IL"},
      {"Springfield , IL", "Springfield IL"},
      {"Springfield,  IL", "Springfield IL"},
      {"Doe, Jane", "Doe Jane"},
      {"Smith,John", "SmithJohn"},
      {"1,000", "1000"},
      {",,,", ""},
      {"", ""},
      {", Main St", " Main St"},  // the first blank of a line is always kept
      {"Apt 4 ,", "Apt 4 "},
      {"a ,, , b", "a b"},
      {"A\tB", "A\tB"},      // a tab is no blank
      {"A \t B", "A \t B"},  // and it parts two blanks
      {"A\xa0\xa0 B", "A\xa0\xa0 B"},
      {"Q", "Q"},
      {" ", " "},
      {"   ", " "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("line '") + c.line + "'");
    std::string line = c.line;
    NormaliseLine(line);
    EXPECT_EQ(line, c.normalised);
  }
}

TEST(NormaliseLineTest, ReusedLineKeepsItsBuffer) {
  // Lines are reused for every label, so normalising must work in place.
  std::string line = "Springfield ,,   IL    62704";
  line.reserve(200);
  const char* const buffer = line.data();
  NormaliseLine(line);
  EXPECT_EQ(line, "Springfield IL 62704");
  EXPECT_EQ(line.data(), buffer);
}

// ---------------------------------------------------------------------------
// ParseCityStateZip

class CityLineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string file;
    for (const auto& [abbrev, name] :
         {std::pair{"IL", "Illinois"}, std::pair{"NY", "New York"}, std::pair{"TX", "Texas"}}) {
      std::string entry = std::string(abbrev) + name;
      entry.resize(kStateEntrySize, ' ');
      file += entry;
    }
    const std::vector<std::uint8_t> bytes(file.begin(), file.end());
    ASSERT_EQ(states_.Load(bytes), 3);
  }

  struct Result {
    std::string city, state, zip, zip4;
    int error;
  };

  // Parses `line` as the last of a three-line block whose later slots still
  // hold another label's lines, in a record left over from an earlier label;
  // `parsed`, when given, is the block to parse it in.
  static Result Parse(const std::string& line, LabelBlock* parsed = nullptr) {
    LabelBlock local;
    LabelBlock& block = parsed ? *parsed : local;
    block.LabelLines = {"John Smith", "12 Elm St", line, "Dallas TX 75201", "Leftover"};
    block.LineCount = 3;
    block.NewRecord.fill('x');
    ParseCityStateZip(block, states_);
    auto trimmed = [&](Field field) {
      std::string text = FieldText(block.NewRecord, field);
      text.erase(text.find_last_not_of(' ') + 1);
      return text;
    };
    EXPECT_EQ(block.LabelLines[2], line) << "the city line was changed";
    EXPECT_EQ(FieldText(block.NewRecord, kStreet), std::string(kStreet.width, 'x'))
        << "a field outside the city line's was written";
    return {trimmed(kCity), FieldText(block.NewRecord, kState), trimmed(kZipCode), trimmed(kZip4),
            block.ErrorCode};
  }

  static StateTable states_;
};

StateTable CityLineTest::states_;

TEST_F(CityLineTest, WorkedExamples) {
  // STATE is given as stored (two bytes); the other fields without their fill.
  const struct {
    const char* line;
    Result want;
  } kCases[] = {
      {"Springfield IL 62704", {"Springfield", "IL", "62704", "", 0}},
      {"Boise ID 83702-1234", {"Boise", "ID", "83702", "1234", 0}},
      {"New York NY 10001", {"New York", "NY", "10001", "", 0}},
      {"Albany New York 12207", {"Albany", "NY", "12207", "", 0}},
      {"Springfield Illinois 62704", {"Springfield", "IL", "62704", "", 0}},
      {"Dallas Texas 75201-4321", {"Dallas", "TX", "75201", "4321", 0}},
      {"Springfield il 62704", {"Springfield", "il", "62704", "", 0}},
      {"Ada OK 74820", {"Ada", "OK", "74820", "", 0}},
      {"Miami FL 3310", {"Miami", "FL", "", "", 0}},
      {"Anytown XY 1234-5678", {"Anytown", "XY", "", "5678", 0}},
      {"Rancho Palos Verdes CA 90275", {"Rancho Palos Verdes", "CA", "90275", "", 0}},
      {"North Richland Hills TX 76180", {"North Richland Hills", "TX", "76180", "", 3}},
      {"Rancho Santa Margarita CA 92688", {"Rancho Santa Margari", "CA", "92688", "", 3}},
      {"Boston", {"Boston", "  ", "", "", 5}},
      {"Rye NY", {"Rye NY", "  ", "", "", 5}},
      {"Boston02108", {"Boston02108", "  ", "", "", 5}},
      {"Springfield 62704", {"Springfield 62704", "  ", "62704", "", 5}},
      {"Springfield IL", {"Springfield IL", "  ", "", "", 5}},
      {"Boise ID83702", {"Boise ID83702", "  ", "83702", "", 5}},
      {"St Louis 63101", {"St Louis 63101", "  ", "63101", "", 5}},
      {"Salt Lake City 84101", {"Salt Lake City 84101", "  ", "84101", "", 5}},
      {"Springfield IL 62704 ", {"Springfield IL 62704", "  ", "", "", 5}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("city line '") + c.line + "'");
    const Result got = Parse(c.line);
    EXPECT_EQ(got.city, c.want.city);
    EXPECT_EQ(got.state, c.want.state);
    EXPECT_EQ(got.zip, c.want.zip);
    EXPECT_EQ(got.zip4, c.want.zip4);
    EXPECT_EQ(got.error, c.want.error);
  }
}

TEST_F(CityLineTest, LinesAtTheLimitsOfTheRules) {
  const struct {
    const char* what;
    std::string line;
    Result want;
  } kCases[] = {
      {"7 characters record no blank", "Ab CD E", {"Ab CD E", "  ", "", "", 5}},
      {"8 characters are taken apart", "Ab CD EF", {"Ab", "CD", "", "", 0}},
      {"ZIP+4 as long as the line leaves no room for a ZIP code",
       "A 34-6789",
       {"A 34-6789", "  ", "", "6789", 5}},
      {"ZIP code at the very start of the line",
       " 12345-6789",
       {" 12345-6789", "  ", "12345", "6789", 5}},
      {"dash without four digits", "Boise ID 83702-123", {"Boise", "ID", "", "", 0}},
      {"four digits without a dash",
       "Boise ID 83702 1234",
       {"Boise ID 83702 1234", "  ", "", "", 5}},
      {"state name of two words needs three blanks",
       "New York 10001",
       {"New York 10001", "  ", "10001", "", 5}},
      {"one-word name after two words that are none",
       "Waco Texas 76701",
       {"Waco", "TX", "76701", "", 0}},
      {"two-character word is taken without the table",
       "Albany NY York 12207",
       {"Albany NY York 12207", "  ", "12207", "", 5}},
      {"city of a single blank in front of the state", " IL 62704", {"", "IL", "62704", "", 0}},
      {"one blank in front of a two-character word",
       "IL 62704",
       {"IL 62704", "  ", "62704", "", 5}},
      {"one blank in front of a state name", "Texas 75201", {"Texas 75201", "  ", "75201", "", 5}},
      {"fallback cuts the line without error 3",
       "Some Very Long Place Name 12345",
       {"Some Very Long Place", "  ", "12345", "", 5}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const Result got = Parse(c.line);
    EXPECT_EQ(got.city, c.want.city);
    EXPECT_EQ(got.state, c.want.state);
    EXPECT_EQ(got.zip, c.want.zip);
    EXPECT_EQ(got.zip4, c.want.zip4);
    EXPECT_EQ(got.error, c.want.error);
  }
}

// Nine digits after the last blank are a ZIP code and its ZIP+4 without the
// dash; more digits keep the last five and are noted, as is a ZIP code that
// is not there. The state and the city do not depend on the ZIP code.
TEST_F(CityLineTest, ZipCodeWrittenInAnyWayIsReadOrNotedAsMissing) {
  const struct {
    const char* line;
    Result want;
    std::vector<Cause> causes;
  } kCases[] = {
      {"Ithaca NY 148501234", {"Ithaca", "NY", "14850", "1234", 0}, {}},
      {"Ithaca NY 14850-1234", {"Ithaca", "NY", "14850", "1234", 0}, {}},
      {"Ithaca NY 1485012345", {"Ithaca", "NY", "12345", "", 0}, {Cause::kTooManyDigits}},
      {"Ithaca NY 148501234567", {"Ithaca", "NY", "34567", "", 0}, {Cause::kTooManyDigits}},
      // Without a blank in front the nine digits are no word of their own.
      {"Ithaca NY148501234", {"Ithaca NY148501234", "  ", "01234", "", 5}, {Cause::kNoState}},
      {"Ithaca 148501234", {"Ithaca 148501234", "  ", "14850", "1234", 5}, {Cause::kNoState}},
      {"Springfield IL 62701-", {"Springfield", "IL", "", "", 0}, {Cause::kNoZipCode}},
      {"Boston MA 2108", {"Boston", "MA", "", "", 0}, {Cause::kNoZipCode}},
      {"Boise ID 83702\xE2\x80\x93"
       "1234",
       {"Boise", "ID", "", "", 0},
       {Cause::kNoZipCode}},
      {"Springfield IL 62704\t", {"Springfield", "IL", "", "", 0}, {Cause::kNoZipCode}},
      {"Boston", {"Boston", "  ", "", "", 5}, {Cause::kNoState, Cause::kNoZipCode}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("city line '") + c.line + "'");
    LabelBlock block;
    const Result got = Parse(c.line, &block);
    EXPECT_EQ(got.city, c.want.city);
    EXPECT_EQ(got.state, c.want.state);
    EXPECT_EQ(got.zip, c.want.zip);
    EXPECT_EQ(got.zip4, c.want.zip4);
    EXPECT_EQ(got.error, c.want.error);
    std::vector<Cause> causes;
    for (const LabelCause& cause : block.Causes.list()) causes.push_back(cause.cause);
    EXPECT_EQ(causes, c.causes);
  }
}

// The bytes right below "0" and right above "9" are no digits: a ZIP code or
// ZIP+4 that holds one is not read.
TEST_F(CityLineTest, SlashAndColonAreNoDigits) {
  for (const char* line :
       {"Ada OK 7482/", "Ada OK 7482:", "Boise ID 83702-123/", "Boise ID 83702-123:"}) {
    SCOPED_TRACE(std::string("city line '") + line + "'");
    const Result got = Parse(line);
    EXPECT_EQ(got.zip, "");
    EXPECT_EQ(got.zip4, "");
  }
}

TEST_F(CityLineTest, LineOfMoreThanAHundredBlanksIsTakenApart) {
  std::string line;
  for (int i = 0; i < 150; ++i) line += "ab ";
  line += "Springfield Illinois 62704-1234";
  const Result got = Parse(line);
  EXPECT_EQ(got.city, "ab ab ab ab ab ab ab");
  EXPECT_EQ(got.state, "IL");
  EXPECT_EQ(got.zip, "62704");
  EXPECT_EQ(got.zip4, "1234");
  EXPECT_EQ(got.error, kErrorTextCut);
}

// The city line with the state-name table the system is supplied with, in
// which "Virginia" is the end of "West Virginia" and some names have three words.
class SuppliedTableCityLineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ifstream in(PVX_STATE_TABLE, std::ios::binary);
    ASSERT_TRUE(in) << "cannot open " << PVX_STATE_TABLE;
    file_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_EQ(states_.Load(file_), kStateSlots);
  }

  struct Result {
    std::string city, state, zip;
    int error;
    bool operator==(const Result&) const = default;
  };

  static Result Parse(const std::string& line) {
    LabelBlock block;
    block.LabelLines = {"Jane Doe", "1 Main St", line};
    block.LineCount = 3;
    block.NewRecord.fill('x');
    ParseCityStateZip(block, states_);
    std::string city = FieldText(block.NewRecord, kCity);
    city.erase(city.find_last_not_of(' ') + 1);
    return {city, FieldText(block.NewRecord, kState), FieldText(block.NewRecord, kZipCode),
            block.ErrorCode};
  }

  static std::vector<std::uint8_t> file_;
  static StateTable states_;
};

std::vector<std::uint8_t> SuppliedTableCityLineTest::file_;
StateTable SuppliedTableCityLineTest::states_;

TEST_F(SuppliedTableCityLineTest, LongestStateNameWins) {
  const struct {
    const char* line;
    Result want;
  } kCases[] = {
      // Two words, of which the last is a name of its own.
      {"Charleston West Virginia 25301", {"Charleston", "WV", "25301", 0}},
      {"South Charleston West Virginia 25303", {"South Charleston", "WV", "25303", 0}},
      {"Richmond Virginia 23219", {"Richmond", "VA", "23219", 0}},
      // Three words, after a city of one word (exactly four blanks) and of two.
      {"Washington District of Columbia 20001", {"Washington", "DC", "20001", 0}},
      {"Charlotte Amalie U.S. Virgin Islands 00802", {"Charlotte Amalie", "VI", "00802", 0}},
      // A name of three words needs a blank in front of it.
      {"District of Columbia 20001", {"District of Columbia", "  ", "20001", 5}},
      // Two words after a city of one word and of two.
      {"Albany New York 12207", {"Albany", "NY", "12207", 0}},
      {"Bay Shore New York 11706", {"Bay Shore", "NY", "11706", 0}},
      {"Pago Pago American Samoa 96799", {"Pago Pago", "AS", "96799", 0}},
      // A two-character word in front of the last blank comes before any name.
      {"Charleston West VA 25301", {"Charleston West", "VA", "25301", 0}},
      {"Washington DC 20001", {"Washington", "DC", "20001", 0}},
      // A city whose last word is "West" before a state of one word.
      {"Bridgeport West Texas 76426", {"Bridgeport West", "TX", "76426", 0}},
      {"Fort Worth West Texas 76101", {"Fort Worth West", "TX", "76101", 0}},
      // Nothing found among three words, two and one: the whole line, cut to 20.
      {"Glen Ellyn Westeros 60137", {"Glen Ellyn Westeros", "  ", "60137", 5}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("city line '") + c.line + "'");
    EXPECT_EQ(Parse(c.line), c.want);
  }
  // Only the last four blanks count, however many stand in front of them.
  std::string long_line;
  for (int i = 0; i < 150; ++i) long_line += "ab ";
  EXPECT_EQ(Parse(long_line + "Washington District of Columbia 20001"),
            (Result{"ab ab ab ab ab ab ab", "DC", "20001", kErrorTextCut}));
}

TEST_F(SuppliedTableCityLineTest, EveryNameGivesItsOwnAbbreviationAfterCitiesOfOneToThreeWords) {
  // No name may be found as the end of another, whatever the city in front of it.
  for (int n = 0; n < kStateSlots; ++n) {
    const std::uint8_t* entry = file_.data() + n * kStateEntrySize;
    std::string name(entry + kStateAbbrevWidth, entry + kStateAbbrevWidth + kStateNameWidth);
    name.erase(name.find_last_not_of(' ') + 1);
    const std::string abbrev(entry, entry + kStateAbbrevWidth);
    for (const std::string city : {"Springfield", "Glen Ellyn", "Salt Lake City"}) {
      const std::string line = city + " " + name + " 12345-6789";
      SCOPED_TRACE(line);
      EXPECT_EQ(Parse(line), (Result{city, abbrev, "12345", 0}));
    }
  }
}

// ---------------------------------------------------------------------------
// ExtractName, ExtractStreet, ExtractCompanyAndNotes

// A block of `lines`, in a record and with lines left over from a longer label.
LabelBlock BlockOf(std::vector<std::string> lines) {
  LabelBlock block;
  for (std::size_t i = 0; i < block.LabelLines.size(); ++i) block.LabelLines[i] = "stale";
  for (std::size_t i = 0; i < lines.size(); ++i) block.LabelLines[i] = lines[i];
  block.LineCount = static_cast<int>(lines.size());
  block.NewRecord.fill('x');
  return block;
}

void ExtractAllButCity(LabelBlock& block) {
  ExtractStreet(block);
  ExtractName(block);
  ExtractCompanyAndNotes(block);
}

TEST(ExtractNameTest, NameLineIsSplitAtItsLastBlank) {
  const struct {
    const char* name_line;
    const char* last_name;
    const char* first_name;
    int error;
  } kCases[] = {
      {"John Smith", "Smith", "John", kErrorNone},
      {"Mary Ann Jones", "Jones", "Mary Ann", kErrorNone},
      {"Doe Jane", "Jane", "Doe", kErrorNone},
      {"John Smith Jr.", "Jr.", "John Smith", kErrorNone},
      {"Cher", "Cher", "", kErrorNone},
      {"X", "X", "", kErrorNone},
      {"", "", "", kErrorNone},
      {" ", " ", "", kErrorNone},
      {" Smith", " Smith", "", kErrorNone},
      {"Smith ", "", "Smith", kErrorNone},
      {"A B", "B", "A", kErrorNone},
      {"Alexandra Catherine Elizabeth Smith", "Smith", "Alexandra Catherine ", kErrorTextCut},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRST", "", kErrorTextCut},
      {"Jo ABCDEFGHIJKLMNOPQRSTU", "ABCDEFGHIJKLMNOPQRST", "Jo", kErrorTextCut},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("name line '") + c.name_line + "'");
    LabelBlock block = BlockOf({c.name_line, "12 Elm St", "Springfield IL 62704"});
    ExtractName(block);
    EXPECT_EQ(FieldText(block.NewRecord, kLastName), Filled(c.last_name, kLastName));
    EXPECT_EQ(FieldText(block.NewRecord, kFirstName), Filled(c.first_name, kFirstName));
    EXPECT_EQ(block.ErrorCode, c.error);
  }
}

TEST(LabelFieldsTest, LinesGoToFieldsByTheirCount) {
  // Line k of a block holds "Lk"; "" stands for a blank field.
  const struct {
    int line_count;
    const char *last_name, *first_name, *notes, *company, *street;
  } kCases[] = {
      {1, "", "", "", "", ""},          {2, "L1", "", "", "", "L1"},
      {3, "L1", "", "", "", "L2"},      {4, "L1", "", "", "L2", "L3"},
      {5, "L1", "", "L2", "L3", "L4"},  {6, "L1", "", "L3", "L4", "L5"},
      {10, "L1", "", "L7", "L8", "L9"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("LineCount " + std::to_string(c.line_count));
    std::vector<std::string> lines;
    for (int k = 1; k <= c.line_count; ++k)
      lines.push_back(std::string("L").append(std::to_string(k)));
    LabelBlock block = BlockOf(lines);
    ExtractAllButCity(block);
    EXPECT_EQ(FieldText(block.NewRecord, kLastName), Filled(c.last_name, kLastName));
    EXPECT_EQ(FieldText(block.NewRecord, kFirstName), Filled(c.first_name, kFirstName));
    EXPECT_EQ(FieldText(block.NewRecord, kNotes), Filled(c.notes, kNotes));
    EXPECT_EQ(FieldText(block.NewRecord, kCompany), Filled(c.company, kCompany));
    EXPECT_EQ(FieldText(block.NewRecord, kStreet), Filled(c.street, kStreet));
    EXPECT_EQ(block.ErrorCode, kErrorNone);
    for (int k = 1; k <= c.line_count; ++k) EXPECT_EQ(block.LabelLines[k - 1], lines[k - 1]);
  }
}

TEST(LabelFieldsTest, ExtractorsLeaveTheCityFieldsAlone) {
  LabelBlock block = BlockOf({"John Smith", "Acme", "PO Box 9", "Springfield IL 62704"});
  ExtractAllButCity(block);
  for (const Field field : {kMailList, kPhone, kCity, kState, kZipCode, kZip4}) {
    EXPECT_EQ(FieldText(block.NewRecord, field), std::string(field.width, 'x'));
  }
  EXPECT_EQ(block.NewRecord[0], 'x');
  EXPECT_EQ(block.NewRecord[1], 'x');
}

TEST(LabelFieldsTest, TextLongerThanItsFieldIsCutAndMarked) {
  // A five-line block; the line under test is given the length shown.
  const struct {
    const char* what;
    int line;  // 1 to 4
    Field field;
  } kFields[] = {
      {"street", 4, kStreet},
      {"company", 3, kCompany},
      {"notes", 2, kNotes},
      {"last name", 1, kLastName},
  };
  for (const auto& f : kFields) {
    for (const std::size_t extra : {std::size_t{0}, std::size_t{1}}) {
      const std::size_t length = f.field.width + extra;
      SCOPED_TRACE(std::string(f.what) + " of " + std::to_string(length));
      std::string text;
      for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
      std::vector<std::string> lines = {"John Smith", "Dept", "Acme", "PO Box 9", "Ada OK 74820"};
      lines[f.line - 1] = text;
      LabelBlock block = BlockOf(lines);
      // An earlier error stays unless a cut replaces it.
      block.ErrorCode = kErrorCityLine;
      ExtractAllButCity(block);
      EXPECT_EQ(FieldText(block.NewRecord, f.field), text.substr(0, f.field.width));
      EXPECT_EQ(block.ErrorCode, extra == 0 ? kErrorCityLine : kErrorTextCut);
    }
  }
}

TEST(LabelFieldsTest, FirstNameOfTwentyOneCharactersIsCut) {
  LabelBlock block = BlockOf({"ABCDEFGHIJ KLMNOPQRST Smith", "Springfield IL 62704"});
  ExtractName(block);
  EXPECT_EQ(FieldText(block.NewRecord, kFirstName), "ABCDEFGHIJ KLMNOPQRS");
  EXPECT_EQ(block.ErrorCode, kErrorTextCut);

  block = BlockOf({"ABCDEFGHIJ KLMNOPQRS Smith", "Springfield IL 62704"});
  ExtractName(block);
  EXPECT_EQ(FieldText(block.NewRecord, kFirstName), "ABCDEFGHIJ KLMNOPQRS");
  EXPECT_EQ(block.ErrorCode, kErrorNone);
}

TEST(LabelFieldsTest, LeadingBlankStaysAtTheStartOfTheField) {
  LabelBlock block = BlockOf({"Jo Doe", " Acme", " Box 9", "Ada OK 74820"});
  ExtractAllButCity(block);
  EXPECT_EQ(FieldText(block.NewRecord, kCompany), Filled(" Acme", kCompany));
  EXPECT_EQ(FieldText(block.NewRecord, kStreet), Filled(" Box 9", kStreet));
}

// ---------------------------------------------------------------------------
// WriteErrorMarker

TEST(ErrorMarkerTest, MarkerIsAsteriskDigitsAndBlanks) {
  const std::pair<int, std::string> cases[] = {
      {0, "          "}, {-1, "          "}, {1, "*1        "},
      {5, "*5        "}, {12, "*12       "}, {1234567890, "*123456789"},
  };
  for (const auto& [code, marker] : cases) {
    ContactRecord record;
    record.fill('x');
    WriteErrorMarker(record, code);
    const auto bytes = FieldBytes(record, kMailList);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), marker) << code;
    EXPECT_EQ(record[kMailList.offset - 1], 'x');
    EXPECT_EQ(record[kMailList.end()], 'x');
  }
}

// What MarkerOf() writes reads back as its code, in MAIL_LIST as the record
// holds it and without its trailing blanks as the report holds it; a text
// that is no such marker has none.
TEST(ErrorMarkerTest, MarkerReadsBackAsItsCode) {
  for (const int code : {kErrorNone, kErrorTooManyLines, kErrorTooFewLines, kErrorTextCut,
                         kErrorCityLine, 12, 123456789}) {
    ContactRecord record;
    WriteErrorMarker(record, code);
    const auto bytes = FieldBytes(record, kMailList);
    EXPECT_EQ(ErrorCodeOfMarker(bytes.data(), bytes.size()), code);
    const ErrorMarker marker = MarkerOf(code);
    EXPECT_EQ(ErrorCodeOfMarker(marker.text, marker.length), code);
  }
  for (const std::string_view text :
       {"", "*", "* 1", "*x", "5", " *5", "*5x", "**5", "*1234567890", "*-1"}) {
    EXPECT_EQ(ErrorCodeOfMarker(text.data(), text.size()), kErrorNone) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace pvx
