// The byte-order mark a label file may start with. It names the character
// set of the labels after it: UTF-8, or UTF-16 or UTF-32 in either byte
// order. The mark itself is no part of the first label.
#ifndef PVX_IMPORTER_RUN_BYTE_ORDER_MARK_H_
#define PVX_IMPORTER_RUN_BYTE_ORDER_MARK_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pvx {

// The most bytes a mark has: the first bytes of a file that tell it.
inline constexpr std::size_t kLongestByteOrderMark = 4;

// The encoding of the UTF-8 mark.
inline constexpr std::string_view kUtf8MarkEncoding = "UTF-8";

struct ByteOrderMark {
  std::string_view encoding;  // as iconv names it, "UTF-16LE" say; empty for no mark
  std::string_view bytes;     // the mark itself; empty for no mark
};

// The mark that `first_bytes` start with: the first kLongestByteOrderMark
// bytes of a file, or all of a shorter one. A mark without an encoding when
// they start with none.
ByteOrderMark FindByteOrderMark(std::span<const std::uint8_t> first_bytes);

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_BYTE_ORDER_MARK_H_
