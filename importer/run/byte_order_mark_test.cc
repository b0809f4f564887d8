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

TEST(ByteOrderMarkTest, EachMarkIsToldByItsFirstBytes) {
  const struct {
    std::string first_bytes;
    std::string_view encoding;
    std::size_t size;
  } kCases[] = {
      {"\xEF\xBB\xBFJoh", "UTF-8", 3},
      {"\xEF\xBB\xBF", "UTF-8", 3},  // a file of the mark alone
      {"\xFF\xFEJ\0"s, "UTF-16LE", 2},
      {"\xFE\xFF\0J"s, "UTF-16BE", 2},
      // UTF-32LE's mark begins with UTF-16LE's; the four bytes decide.
      {"\xFF\xFE\0\0"s, "UTF-32LE", 4},
      {"\xFF\xFE\0"s, "UTF-16LE", 2},  // too short a file for UTF-32
      {"\0\0\xFE\xFF"s, "UTF-32BE", 4},
      {"John", "", 0},
      {"\xEF\xBB", "", 0},       // the start of a mark is none
      {"\0\0\xFF\xFE"s, "", 0},  // nor is a mark the wrong way round
      {"", "", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.first_bytes));
    const ByteOrderMark mark = Find(c.first_bytes);
    EXPECT_EQ(mark.encoding, c.encoding);
    EXPECT_EQ(mark.bytes.size(), c.size);
  }
}

}  // namespace
}  // namespace pvx
