#include "formats/utf8_labels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "common/memory_file.h"

namespace pvx {
namespace {

using namespace std::string_literals;

std::span<std::uint8_t> BytesOf(std::string& text) {
  return {reinterpret_cast<std::uint8_t*>(text.data()), text.size()};
}

// Every byte of code page 437 beyond ASCII, in order.
std::string EveryHighByte() {
  std::string bytes;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) bytes += static_cast<char>(byte);
  return bytes;
}

TEST(FindNonAsciiTest, FindsTheFirstHighByteWhereverItStandsAndWhateverTheLength) {
  for (std::size_t length = 0; length <= 80; ++length) {
    for (std::size_t high = 0; high <= length; ++high) {
      std::vector<std::uint8_t> bytes(length, 'a');
      if (high < length) bytes[high] = 0x80;
      // A later high byte must not be found first.
      if (high + 1 < length) bytes[length - 1] = 0xFF;
      EXPECT_EQ(FindNonAscii(bytes), high) << "length " << length << ", high byte at " << high;
    }
  }
}

struct ConvertCase {
  const char* what;
  std::string bytes;
  std::string expected;
};

const ConvertCase kConvertCases[] = {
    {"UTF-8 letters", "Jos\u00e9 M\u00fcller", "Jos\x82 M\x81ller"},
    {"code page 437 as it stands", "Jos\x82 M\x81ller", "Jos\x82 M\x81ller"},
    // No two bytes in a row of 0x80 to 0xFF are a UTF-8 sequence.
    {"every byte of code page 437 beyond ASCII", EveryHighByte(), EveryHighByte()},
    {"UTF-8 and code page 437 in one file",
     "M\u00fcller\r\n\x9A"
     "ber\r\n",
     "M\x81ller\r\n\x9A"
     "ber\r\n"},
    {"base letters", "\u0141ukasz Wi\u015bniewski, \u0150z", "Lukasz Wisniewski, Oz"},
    {"no base letter", "\u0416 \u4e2d \U0001F600", "? ? ?"},
    {"marks of no width", "\uFEFFAnn\u200B Lee\uFEFF", "Ann Lee"},
    {"the bytes that end or change a line pass", "a\r\n\0b\x1a\u00e9"s, "a\r\n\0b\x1a\x82"s},
    // Sequences that are too long for their letter, surrogates, beyond
    // U+10FFFF, or cut short are code page 437 bytes.
    {"too long", "\xC0\xAF \xC1\xBF \xE0\x80\x80 \xF0\x80\x80\x80",
     "\xC0\xAF \xC1\xBF \xE0\x80\x80 \xF0\x80\x80\x80"},
    {"surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80 \xF5\x80\x80\x80", "\xF4\x90\x80\x80 \xF5\x80\x80\x80"},
    {"cut short", "\xC3 \xE2\x82 \xF0\x9F\x98 \xE2\x82", "\xC3 \xE2\x82 \xF0\x9F\x98 \xE2\x82"},
    {"the highest letters of each length", "\xDF\xBF\xEF\xBF\xBD\xF4\x8F\xBF\xBF", "???"},
    {"a follower before a letter", "\x80\u00e9", "\x80\x82"},
    {"empty", "", ""},
};

TEST(Utf8LabelConverterTest, ReadsUtf8WhereTheBytesAreUtf8AndCodePage437Elsewhere) {
  for (const ConvertCase& c : kConvertCases) {
    SCOPED_TRACE(c.what);
    std::string bytes = c.bytes;
    Utf8LabelConverter converter;
    const Utf8LabelConverter::Converted converted = converter.Convert(BytesOf(bytes), true);
    EXPECT_EQ(converted.held, 0u);
    EXPECT_EQ(bytes.substr(0, converted.written), c.expected);
  }
}

TEST(Utf8LabelConverterTest, CountsWhatTheBytesWereReadAsAndEachReplacedLetter) {
  std::string bytes = "\u0141ukasz \u0141\u00f3d\u017a \x82 \u0416 Ann\r\n";
  Utf8LabelConverter converter;
  converter.Convert(BytesOf(bytes), true);
  const LetterCounts& counts = converter.counts();
  EXPECT_FALSE(counts.ascii());
  EXPECT_EQ(counts.utf8_letters, 5u);
  EXPECT_EQ(counts.code_page_437_bytes, 1u);
  EXPECT_EQ(counts.base_letters, 3u);
  EXPECT_EQ(counts.unknown_letters, 1u);
  ASSERT_EQ(counts.replaced.size(), 3u);
  EXPECT_EQ(counts.replaced[0].letter, U'\u0141');
  EXPECT_EQ(counts.replaced[0].written.byte, 'L');
  EXPECT_EQ(counts.replaced[0].count, 2u);
  EXPECT_EQ(counts.replaced[1].letter, U'\u017a');
  EXPECT_EQ(counts.replaced[1].count, 1u);
  EXPECT_EQ(counts.replaced[2].letter, U'\u0416');
  EXPECT_EQ(counts.replaced[2].written.fate, LetterFate::kUnknown);

  std::string ascii = "Ann Lee\r\n";
  Utf8LabelConverter ascii_converter;
  ascii_converter.Convert(BytesOf(ascii), true);
  EXPECT_TRUE(ascii_converter.counts().ascii());
}

TEST(Utf8LabelConverterTest, KeepsAFewReplacedLettersAndCountsAllOfThem) {
  std::string bytes;
  const std::size_t letters = LetterCounts::kReplacedLettersKept + 8;
  for (std::size_t i = 0; i < letters; ++i) {
    bytes += '\xD0';
    bytes += static_cast<char>(0x90 + i);
  }
  Utf8LabelConverter converter;
  converter.Convert(BytesOf(bytes), true);
  EXPECT_EQ(converter.counts().unknown_letters, letters);
  EXPECT_EQ(converter.counts().replaced.size(), LetterCounts::kReplacedLettersKept);
}

// Reads `in` to its end or its first failure, `read_size` bytes at a time.
std::pair<std::string, int> ReadAll(InputFile& in, std::size_t read_size) {
  std::string bytes;
  std::vector<std::uint8_t> buffer(read_size);
  for (;;) {
    const ReadResult read = in.Read(buffer);
    bytes.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(read.count));
    if (read.error != 0 || read.count == 0) return {bytes, read.error};
  }
}

TEST(Utf8LabelInputTest, LettersCutByAReadOfTheInputOrOfTheCallerAreWhole) {
  for (const ConvertCase& c : kConvertCases) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, SIZE_MAX}) {
      for (const std::size_t read_size :
           {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{4096}}) {
        SCOPED_TRACE(testing::Message()
                     << c.what << ", chunk " << chunk << ", reads of " << read_size);
        MemoryInput in(c.bytes, chunk);
        Utf8LabelInput letters(in);
        const auto [bytes, error] = ReadAll(letters, read_size);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(bytes, c.expected);
      }
    }
  }
}

TEST(Utf8LabelInputTest, AFailedReadIsPassedOnAfterTheBytesBeforeIt) {
  // The start of a letter before the failure is given as the bytes it is.
  for (const std::size_t chunk : {std::size_t{1}, SIZE_MAX}) {
    SCOPED_TRACE(chunk);
    MemoryInput in("J\u00fcrgen \xC3\xBC", chunk);
    in.FailAfterBytes(9, EIO);
    Utf8LabelInput letters(in);
    const auto [bytes, error] = ReadAll(letters, 4096);
    EXPECT_EQ(error, EIO);
    EXPECT_EQ(bytes, "J\x81rgen \xC3");
    std::uint8_t byte;
    EXPECT_EQ(letters.Read({&byte, 1}).error, EIO);  // and so it stays
  }
}

}  // namespace
}  // namespace pvx
