// Raw deflate streams made by zlib for the tests of the readers of deflated
// parts: in one piece, or cut into pieces that do or do not inflate on
// their own.
#ifndef PVX_FORMATS_XLSX_DEFLATE_STREAMS_FOR_TESTS_H_
#define PVX_FORMATS_XLSX_DEFLATE_STREAMS_FOR_TESTS_H_

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace pvx {

enum class DeflatePieces {
  kOneStream,          // as most programs write a part: no sync flush
  kOwnWindows,         // each piece from a fresh window, ending in a sync flush
  kSharedWindow,       // sync flushes in one stream: a piece refers back into the one before
  kStoredBehindFlush,  // own windows, and a stored block of 0xFF00 bytes behind a sync flush,
                       // whose header holds the bytes of a sync flush's marker
};

// Deflates the bytes of `text` at `level` through `z`, ending with `flush`.
inline std::string DeflateInto(z_stream& z, std::string_view text, int flush) {
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
  out.resize(out.size() - z.avail_out);
  return out;
}

// `bytes` deflated raw, cut as `pieces` says every `piece_bytes` bytes of it.
inline std::string DeflatedInPieces(std::string_view bytes, DeflatePieces pieces,
                                    std::size_t piece_bytes) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out;
  if (pieces == DeflatePieces::kOneStream) {
    out = DeflateInto(z, bytes, Z_FINISH);
    deflateEnd(&z);
    return out;
  }
  const bool own_windows = pieces != DeflatePieces::kSharedWindow;
  bool stored = pieces == DeflatePieces::kStoredBehindFlush;
  while (!bytes.empty()) {
    if (own_windows) {
      EXPECT_EQ(deflateReset(&z), Z_OK);
    }
    const std::string_view piece = bytes.substr(0, piece_bytes);
    bytes.remove_prefix(piece.size());
    out += DeflateInto(z, piece, Z_SYNC_FLUSH);
    if (stored && bytes.size() > 0xFF00) {
      // BFINAL 0 and BTYPE 0 on a byte boundary, LEN 0xFF00, NLEN 0x00FF.
      out += std::string("\x00\x00\xFF\xFF\x00", 5);
      out += bytes.substr(0, 0xFF00);
      bytes.remove_prefix(0xFF00);
      stored = false;
    }
  }
  if (own_windows) {
    EXPECT_EQ(deflateReset(&z), Z_OK);
  }
  out += DeflateInto(z, "", Z_FINISH);
  deflateEnd(&z);
  return out;
}

}  // namespace pvx

#endif  // PVX_FORMATS_XLSX_DEFLATE_STREAMS_FOR_TESTS_H_
