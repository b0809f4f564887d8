#include "importer/run/converted_input.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/memory_file.h"

namespace pvx {
namespace {

using namespace std::string_literals;

struct Converted {
  std::string bytes;
  int error = 0;
};

// Reads `in` to its end or its first failure, `read_size` bytes at a time.
Converted ReadAll(InputFile& in, std::size_t read_size = 4096) {
  Converted result;
  std::vector<std::uint8_t> buffer(read_size);
  for (;;) {
    const ReadResult read = in.Read(buffer);
    result.bytes.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(read.count));
    if (read.error != 0 || read.count == 0) {
      result.error = read.error;
      return result;
    }
  }
}

Converted Convert(const std::string& code, const std::string& bytes) {
  MemoryInput in(bytes);
  ConvertedInput converted(in, code);
  return ReadAll(converted);
}

TEST(ConvertedInputTest, LettersBecomeTheirCodePage437Bytes) {
  const struct {
    std::string code;
    std::string bytes;
    std::string expected;
  } kCases[] = {
      {"UTF-8", "J\u00fcrgen K\u00f6hler", "J\x81rgen K\x94hler"},
      {"UTF-8", "\u00c4\u00e9\u00df\u00bd", "\x8E\x82\xE1\xAB"},
      // The bytes that end or change a line pass as they are.
      {"UTF-8", "a\r\nb\nc\r\0d\x1a"s, "a\r\nb\nc\r\0d\x1a"s},
      {"utf8", "\u00fc", "\x81"},
      {"WINDOWS-1252", "\xFC\xF6", "\x81\x94"},
      // The mark a UTF-8 file starts with is no letter of the first label.
      {"UTF-8", "\xEF\xBB\xBFJohn", "John"},
      // UTF-16's mark selects the byte order; UTF-16LE keeps it as U+FEFF, which drops out.
      {"UTF-16", "\xFF\xFEJ\0\xFC\0"s, "J\x81"},
      {"UTF-16", "\xFE\xFF\0J\0\xFC"s, "J\x81"},
      {"UTF-16LE", "\xFF\xFEJ\0\xFC\0"s, "J\x81"},
      {"UTF-32", "\0\0\xFE\xFF\0\0\0J"s, "J"},
      {"UTF-8", "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code + " " + testing::PrintToString(c.bytes));
    const Converted converted = Convert(c.code, c.bytes);
    EXPECT_EQ(converted.error, 0);
    EXPECT_EQ(converted.bytes, c.expected);
  }
}

TEST(ConvertedInputTest, LettersCodePage437LacksAreTheirBaseLetterOrAQuestionMark) {
  // Not glibc's transliteration, which pvxin would run in the C locale, where
  // it has no entry for letters such as L with stroke.
  const struct {
    std::string bytes;
    std::string expected;
  } kCases[] = {
      {"5 \u20ac", "5 ?"},
      {"\u201cAnn\u201d O\u2019Neil", "\"Ann\" O'Neil"},
      {"\u0141\u00f3d\u017a",
       "L\xA2"
       "dz"},
      {"\u4e2d", "?"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    const Converted converted = Convert("UTF-8", c.bytes);
    EXPECT_EQ(converted.error, 0);
    EXPECT_EQ(converted.bytes, c.expected);
  }
}

TEST(ConvertedInputTest, LettersSplitAcrossReadsOfTheInputOrOfTheCallerAreWhole) {
  const std::string bytes = "J\u00fcrgen \u20ac\u00fc\r\n";
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, SIZE_MAX}) {
    for (const std::size_t read_size : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
      SCOPED_TRACE(testing::Message() << "chunk " << chunk << ", reads of " << read_size);
      MemoryInput in(bytes, chunk);
      ConvertedInput converted(in, "UTF-8");
      const Converted result = ReadAll(converted, read_size);
      EXPECT_EQ(result.error, 0);
      EXPECT_EQ(result.bytes, "J\x81rgen ?\x81\r\n");
    }
  }
}

TEST(ConvertedInputTest, InvalidBytesFailAfterTheBytesBeforeThemAndNameTheirLine) {
  const struct {
    std::string bytes;
    std::string given;
    std::uint64_t line;
  } kCases[] = {
      {"\xFFJohn", "", 1},
      // CR LF, LF and a lone CR each end one line, as the line reader reads them.
      {"a\r\nb\nc\rd\r\n\xFF", "a\r\nb\nc\rd\r\n", 5},
      {"a\r\n\r\n\n\rb \xC3(", "a\r\n\r\n\n\rb ", 5},
      // A character cut off by the end of the input.
      {"ab\r\nc\xC3", "ab\r\nc", 2},
      {"\xE2\x82", "", 1},
  };
  for (const auto& c : kCases) {
    for (const std::size_t chunk : {std::size_t{1}, SIZE_MAX}) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(c.bytes) << ", chunk " << chunk);
      MemoryInput in(c.bytes, chunk);
      ConvertedInput converted(in, "UTF-8");
      const Converted result = ReadAll(converted, std::min<std::size_t>(chunk, 4096));
      EXPECT_EQ(result.error, EILSEQ);
      EXPECT_EQ(result.bytes, c.given);
      EXPECT_EQ(converted.line(), c.line);
      std::uint8_t byte;
      EXPECT_EQ(converted.Read({&byte, 1}).error, EILSEQ);  // and so it stays
    }
  }
}

TEST(ConvertedInputTest, FailedReadOfTheInputIsPassedOnAfterTheBytesBeforeIt) {
  MemoryInput in("ab\r\n\u00fc", 2);
  in.FailAfterBytes(6, EIO);
  ConvertedInput converted(in, "UTF-8");
  const Converted result = ReadAll(converted);
  EXPECT_EQ(result.error, EIO);
  EXPECT_EQ(result.bytes, "ab\r\n\x81");
  EXPECT_EQ(converted.line(), 2u);
}

TEST(ConvertedInputTest, OnlyCodesIconvKnowsCanBeConverted) {
  for (const char* code : {"UTF-8", "utf8", "UTF-16", "ISO-8859-1", "CP1252"}) {
    EXPECT_TRUE(CanConvertToCodePage437(code)) << code;
  }
  for (const char* code : {"NO-SUCH-CODE", "", "CP437 UTF-8"}) {
    EXPECT_FALSE(CanConvertToCodePage437(code)) << code;
  }
}

TEST(ConvertedInputTest, OnlyCodesThatGiveEveryByteAsItStandsAreCodePage437) {
  for (const char* code : {"CP437", "IBM437", "437"}) EXPECT_TRUE(IsCodePage437(code)) << code;
  for (const char* code : {"UTF-8", "CP850", "ISO-8859-1", "UTF-16", "NO-SUCH-CODE", ""}) {
    EXPECT_FALSE(IsCodePage437(code)) << code;
  }
}

TEST(ConvertedInputTest, CountsTheLettersReplaced) {
  MemoryInput in("\u0141ukasz \u0141\u00f3d\u017a");
  ConvertedInput converted(in, "UTF-8");
  ReadAll(converted);
  EXPECT_EQ(converted.counts().base_letters, 3u);
  ASSERT_EQ(converted.counts().replaced.size(), 2u);
  EXPECT_EQ(converted.counts().replaced[0].count, 2u);
}

// `size` bytes of labels in UTF-8 made up as they are read, so that no copy of them is held.
class EndlessLabels : public InputFile {
 public:
  explicit EndlessLabels(std::size_t size) : left_(size) {}
  ReadResult Read(std::span<std::uint8_t> buffer) override {
    std::size_t n = std::min(buffer.size(), left_);
    for (std::size_t i = 0; i < n; ++i) buffer[i] = kPattern[(position_ + i) % kPattern.size()];
    position_ += n;
    left_ -= n;
    return {n, 0};
  }

 private:
  static constexpr std::string_view kPattern = "J\u00fcrgen M\u00fcller\r\n1 Main St\r\n\r\n";
  std::size_t left_;
  std::size_t position_ = 0;
};

// The bytes allocated from glibc's heap, small blocks and mapped ones.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

TEST(ConvertedInputTest, MemoryInUseStaysTheSameHoweverLongTheInput) {
  // A sanitizer's allocator keeps the heap out of glibc's count.
  const std::size_t before_probe = HeapInUse();
  const auto probe = std::make_unique<std::uint8_t[]>(1 << 20);
  if (HeapInUse() < before_probe + (1 << 20)) {
    GTEST_SKIP() << "mallinfo2() does not count this process's heap";
  }
  EndlessLabels in(std::size_t{64} << 20);
  ConvertedInput converted(in, "UTF-8");
  std::vector<std::uint8_t> buffer(128 * 1024);
  const std::size_t start = HeapInUse();
  std::size_t most = start;
  std::size_t total = 0;
  for (ReadResult read; (read = converted.Read(buffer)).count > 0;) {
    total += read.count;
    most = std::max(most, HeapInUse());
  }
  EXPECT_GT(total, std::size_t{48} << 20);
  EXPECT_LT(most - start, ConvertedInput::kBufferSize);
}

}  // namespace
}  // namespace pvx
