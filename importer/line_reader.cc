#include "importer/line_reader.h"

#include <array>
#include <cstdint>
#include <span>

#include "importer/byte_scan.h"

namespace pvx {
namespace {

// Every byte that ends or changes a line is below this one, so most words
// of a line can be passed over whole.
constexpr std::uint8_t kAboveSpecial = kCtrlZ + 1;

// The bytes that end or change a line; every other byte is copied as it is.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> special{};
  special[kNul] = special[kLf] = special[kCr] = special[kCtrlZ] = true;
  return special;
}();

}  // namespace

std::size_t FindLineSpecial(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* const begin = bytes.data();
  const std::uint8_t* const end = begin + bytes.size();
  const std::uint8_t* p = begin;
  while (p < end) {
    if (static_cast<std::size_t>(end - p) >= kWordBytes) {
      const std::uint64_t low = BytesBelow(LoadWord(p), kAboveSpecial);
      if (low == 0) {
        p += kWordBytes;
        continue;
      }
      p += FirstMarkedByte(low);  // a low byte, which may still be an ordinary one such as TAB
    } else if (*p >= kAboveSpecial) {
      ++p;
      continue;
    }
    if (kSpecial[*p]) break;
    ++p;
  }
  return static_cast<std::size_t>(p - begin);
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

LineReader::LineReader(InputFile& in, std::size_t buffer_size) : reader_(in, buffer_size) {}

LineStatus LineReader::Next(std::string_view& line) {
  line = {};
  const std::span<const std::uint8_t> bytes = reader_.Peek();
  if (ended_ || bytes.empty() || bytes.front() == kCtrlZ) {
    if (reader_.error() != 0) return LineStatus::kFailed;
    return LineStatus::kEnd;
  }
  const std::size_t run = FindLineSpecial(bytes);
  if (run > kMaxLineLength) return LineStatus::kTooLong;
  // A CR in the last byte needs the next read to tell whether an LF follows,
  // and that read would write over the line.
  if (run == bytes.size() || bytes[run] == kNul || (bytes[run] == kCr && run + 1 == bytes.size())) {
    return Gather(line);
  }
  std::size_t line_end = run + 1;
  if (bytes[run] == kCtrlZ) {
    ended_ = true;
  } else if (bytes[run] == kCr && bytes[run + 1] == kLf) {
    ++line_end;
  }
  line = TrimBlanks({reinterpret_cast<const char*>(bytes.data()), run});
  reader_.Consume(line_end);
  return LineStatus::kLine;
}

LineStatus LineReader::Gather(std::string_view& line) {
  gathered_.clear();
  std::span<const std::uint8_t> bytes = reader_.Peek();
  for (;;) {
    const std::size_t run = FindLineSpecial(bytes);
    if (run > kMaxLineLength - gathered_.size()) return LineStatus::kTooLong;
    gathered_.append(reinterpret_cast<const char*>(bytes.data()), run);
    if (run == bytes.size()) {
      reader_.Consume(run);
      bytes = reader_.Peek();
      if (bytes.empty()) break;  // the physical end, or a failure
      continue;
    }
    const std::uint8_t byte = bytes[run];
    reader_.Consume(run + 1);
    if (byte == kNul) {
      bytes = bytes.subspan(run + 1);
      if (bytes.empty()) bytes = reader_.Peek();
      if (bytes.empty()) break;
      continue;
    }
    if (byte == kCtrlZ) {
      ended_ = true;
    } else if (byte == kCr) {
      // An LF right after a CR belongs to the same line end.
      const std::span<const std::uint8_t> next = reader_.Peek();
      if (!next.empty() && next.front() == kLf) reader_.Consume(1);
    }
    break;
  }
  if (reader_.error() != 0) return LineStatus::kFailed;
  line = TrimBlanks(gathered_);
  return LineStatus::kLine;
}

}  // namespace pvx
