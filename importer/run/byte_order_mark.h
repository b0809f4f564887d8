// The byte-order mark a label file may start with. A UTF-8 mark is passed
// over and the labels start after it; a UTF-16 or UTF-32 mark says the text
// is in units of two or four bytes, which no 8-bit label line can be read
// from, so such a file is refused unless it is converted on the way in.
#ifndef PVX_IMPORTER_RUN_BYTE_ORDER_MARK_H_
#define PVX_IMPORTER_RUN_BYTE_ORDER_MARK_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pvx {

// The most bytes a mark has: the first bytes of a file that tell it.
inline constexpr std::size_t kLongestByteOrderMark = 4;

struct ByteOrderMark {
  std::string_view encoding;   // as iconv names it, "UTF-16LE" say; empty for no mark
  std::string_view from_code;  // the --from-code that reads such a file: "UTF-16"
  std::string_view bytes;      // the mark itself; empty for no mark
  bool refused = false;        // whether a file that starts with it is refused
};

// The mark that `first_bytes` start with: the first kLongestByteOrderMark
// bytes of a file, or all of a shorter one. A mark without an encoding when
// they start with none.
ByteOrderMark FindByteOrderMark(std::span<const std::uint8_t> first_bytes);

}  // namespace pvx

#endif  // PVX_IMPORTER_RUN_BYTE_ORDER_MARK_H_
