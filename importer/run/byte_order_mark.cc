#include "importer/run/byte_order_mark.h"

#include <string_view>

namespace pvx {
namespace {

using namespace std::string_view_literals;

// UTF-32LE's mark starts with UTF-16LE's, so it is looked for first.
constexpr ByteOrderMark kMarks[] = {
    {"UTF-32LE", "\xFF\xFE\x00\x00"sv},
    {"UTF-32BE", "\x00\x00\xFE\xFF"sv},
    {kUtf8MarkEncoding, "\xEF\xBB\xBF"sv},
    {"UTF-16LE", "\xFF\xFE"sv},
    {"UTF-16BE", "\xFE\xFF"sv},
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
