#include "importer/run/byte_order_mark.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace pvx {
namespace {

using namespace std::string_literals;

ByteOrderMark Find(const std::string& bytes) {
  return FindByteOrderMark({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

TEST(ByteOrderMarkTest, EachMarkIsToldByItsFirstBytesAndOnlyUtf8IsReadPast) {
  const struct {
    std::string first_bytes;
    std::string_view encoding;
    std::string_view from_code;
    std::size_t size;
    bool refused;
  } kCases[] = {
      {"\xEF\xBB\xBFJoh", "UTF-8", "UTF-8", 3, false},
      {"\xEF\xBB\xBF", "UTF-8", "UTF-8", 3, false},  // a file of the mark alone
      {"\xFF\xFEJ\0"s, "UTF-16LE", "UTF-16", 2, true},
      {"\xFE\xFF\0J"s, "UTF-16BE", "UTF-16", 2, true},
      // UTF-32LE's mark begins with UTF-16LE's; the four bytes decide.
      {"\xFF\xFE\0\0"s, "UTF-32LE", "UTF-32", 4, true},
      {"\xFF\xFE\0"s, "UTF-16LE", "UTF-16", 2, true},  // too short a file for UTF-32
      {"\0\0\xFE\xFF"s, "UTF-32BE", "UTF-32", 4, true},
      {"John", "", "", 0, false},
      {"\xEF\xBB", "", "", 0, false},       // the start of a mark is none
      {"\0\0\xFF\xFE"s, "", "", 0, false},  // nor is a mark the wrong way round
      {"", "", "", 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.first_bytes));
    const ByteOrderMark mark = Find(c.first_bytes);
    EXPECT_EQ(mark.encoding, c.encoding);
    EXPECT_EQ(mark.from_code, c.from_code);
    EXPECT_EQ(mark.bytes.size(), c.size);
    EXPECT_EQ(mark.refused, c.refused);
  }
}

}  // namespace
}  // namespace pvx
