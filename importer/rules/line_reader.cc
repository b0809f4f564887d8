#include "importer/rules/line_reader.h"

#include <cstdint>
#include <span>

namespace pvx {

LineReader::LineReader(InputFile& in, std::size_t buffer_size) : reader_(in, buffer_size) {}

LineStatus LineReader::Next(std::string_view& line) {
  line = {};
  const std::span<const std::uint8_t> bytes = reader_.Peek();
  if (ended_ || bytes.empty() || IsInputEnd(bytes.front())) {
    if (reader_.error() != 0) return LineStatus::kFailed;
    return LineStatus::kEnd;
  }
  const std::size_t run = FindLineSpecial(bytes);
  if (run > kMaxLineLength) return LineStatus::kTooLong;
  if (run == bytes.size()) return Gather(line);
  const std::uint8_t stop = bytes[run];
  // A line end in the last byte may be joined by the first byte of the next
  // read, and that read would write over the line.
  if (IsDropped(stop) || (run + 1 == bytes.size() && MayBeJoined(stop))) return Gather(line);
  std::size_t taken = run + 1;
  if (IsInputEnd(stop)) {
    ended_ = true;
  } else if (taken < bytes.size() && JoinsLineEnd(stop, bytes[taken])) {
    ++taken;
  }
  line = TrimBlanks({reinterpret_cast<const char*>(bytes.data()), run});
  reader_.Consume(taken);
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
    const std::uint8_t stop = bytes[run];
    reader_.Consume(run + 1);
    if (IsDropped(stop)) {
      bytes = bytes.subspan(run + 1);
      if (bytes.empty()) bytes = reader_.Peek();
      if (bytes.empty()) break;
      continue;
    }
    if (IsInputEnd(stop)) {
      ended_ = true;
    } else if (MayBeJoined(stop)) {
      const std::span<const std::uint8_t> next = reader_.Peek();
      if (!next.empty() && JoinsLineEnd(stop, next.front())) reader_.Consume(1);
    }
    break;
  }
  if (reader_.error() != 0) return LineStatus::kFailed;
  line = TrimBlanks(gathered_);
  return LineStatus::kLine;
}

}  // namespace pvx
