#include "importer/run/byte_order_mark.h"

#include <string_view>

namespace pvx {
namespace {

using namespace std::string_view_literals;

// UTF-32LE's mark starts with UTF-16LE's, so it is looked for first.
constexpr ByteOrderMark kMarks[] = {
    {"UTF-32LE", "UTF-32", "\xFF\xFE\x00\x00"sv, true},
    {"UTF-32BE", "UTF-32", "\x00\x00\xFE\xFF"sv, true},
    {"UTF-8", "UTF-8", "\xEF\xBB\xBF"sv, false},
    {"UTF-16LE", "UTF-16", "\xFF\xFE"sv, true},
    {"UTF-16BE", "UTF-16", "\xFE\xFF"sv, true},
};

}  // namespace

ByteOrderMark FindByteOrderMark(std::span<const std::uint8_t> first_bytes) {
  const std::string_view start(reinterpret_cast<const char*>(first_bytes.data()),
                               first_bytes.size());
  for (const ByteOrderMark& mark : kMarks) {
    if (start.starts_with(mark.bytes)) return mark;
  }
  return {};
}

}  // namespace pvx
