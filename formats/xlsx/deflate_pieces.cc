#include "formats/xlsx/deflate_pieces.h"

#include <algorithm>
#include <span>

namespace pvx {
namespace {

constexpr std::string_view kSyncMarker("\0\0\xFF\xFF", 4);
constexpr std::size_t kReadBytes = 256 * 1024;

bool IsNameEnd(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

}  // namespace

DeflatePieceFinder::Found DeflatePieceFinder::Next(std::string& piece) {
  for (;;) {
    for (std::size_t at; (at = pending_.find(kSyncMarker, searched_)) != std::string::npos;) {
      const std::size_t end = at + kSyncMarker.size();
      searched_ = end;
      if (end < least_bytes_) continue;
      piece.assign(pending_, 0, end);
      pending_.erase(0, end);
      searched_ = 0;
      return Found::kPiece;
    }
    searched_ = pending_.size() < kSyncMarker.size() ? 0 : pending_.size() - kSyncMarker.size() + 1;
    if (read_ == size_) {
      piece.swap(pending_);
      pending_.clear();
      searched_ = 0;
      return Found::kLast;
    }
    if (pending_.size() >= kMostBytes) return Found::kNone;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(kReadBytes, size_ - read_));
    const std::size_t at = pending_.size();
    pending_.resize(at + count);
    if (ReadExactAt(files_, file_, {reinterpret_cast<std::uint8_t*>(pending_.data()) + at, count},
                    static_cast<off_t>(offset_ + read_)) != 0) {
      return Found::kFailed;
    }
    read_ += count;
  }
}

PieceEnd InflatePiece(std::string_view piece, inflate_state& state, std::span<char> room,
                      std::size_t& size) {
  isal_inflate_reset(&state);
  state.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(piece.data()));
  state.avail_in = static_cast<std::uint32_t>(piece.size());
  state.next_out = reinterpret_cast<std::uint8_t*>(room.data());
  state.avail_out = static_cast<std::uint32_t>(room.size());
  const int status = isal_inflate(&state);
  size = room.size() - state.avail_out;
  if (status != ISAL_DECOMP_OK) return PieceEnd::kFailed;
  if (state.block_state == ISAL_BLOCK_FINISH) return PieceEnd::kStreamEnd;
  // All input taken, ending where a block would start, no bit left over
  // (igzip, out of input, waits in the next header, none of its bits read).
  const bool at_header =
      state.block_state == ISAL_BLOCK_NEW_HDR || state.block_state == ISAL_BLOCK_HDR;
  const bool at_boundary = state.avail_out > 0 && state.avail_in == 0 && at_header &&
                           state.read_in_length == 0 && state.tmp_in_size == 0;
  return at_boundary ? PieceEnd::kBoundary : PieceEnd::kFailed;
}

std::size_t FirstRowStart(std::string_view xml) {
  for (std::size_t at = xml.find("row"); at != std::string_view::npos;
       at = xml.find("row", at + 1)) {
    if (at + 3 >= xml.size() || !IsNameEnd(xml[at + 3]) || at == 0) continue;
    std::size_t name = at;
    if (xml[at - 1] == ':') {
      name = xml.find_last_of("<: \t\r\n/>", at - 2);
      if (name == std::string_view::npos || xml[name] != '<') continue;
      return name;
    }
    if (xml[name - 1] == '<') return name - 1;
  }
  return std::string_view::npos;
}

std::size_t AfterLastRowEnd(std::string_view xml) {
  for (std::size_t at = xml.rfind("row>"); at != std::string_view::npos && at > 0;
       at = xml.rfind("row>", at - 1)) {
    std::size_t name = at;
    if (xml[at - 1] == ':') {
      name = xml.find_last_of("</", at - 1);
      if (name == std::string_view::npos || xml[name] != '/') continue;
      ++name;
    }
    if (name >= 2 && xml[name - 1] == '/' && xml[name - 2] == '<') return at + 4;
  }
  return std::string_view::npos;
}

}  // namespace pvx
