#include "importer/line_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace pvx {
namespace {

constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kCtrlZ = 0x1A;

// The bytes that end or change a line; every other byte is copied as it is.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> special{};
  special[kNul] = special[kLf] = special[kCr] = special[kCtrlZ] = true;
  return special;
}();

void Trim(std::string& line) {
  const std::size_t last = line.find_last_not_of(' ');
  if (last == std::string::npos) {
    line.clear();
    return;
  }
  line.resize(last + 1);
  line.erase(0, line.find_first_not_of(' '));
}

}  // namespace

LineReader::LineReader(InputFile& in, std::size_t buffer_size) : reader_(in, buffer_size) {}

LineStatus LineReader::Next(std::string& line) {
  line.clear();
  std::span<const std::uint8_t> bytes = reader_.Peek();
  if (ended_ || bytes.empty() || bytes.front() == kCtrlZ) {
    if (reader_.error() != 0) return LineStatus::kFailed;
    return LineStatus::kEnd;
  }
  for (;;) {
    const auto special =
        std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return kSpecial[b]; });
    const std::size_t run = static_cast<std::size_t>(special - bytes.begin());
    if (run > kMaxLineLength - line.size()) return LineStatus::kTooLong;
    line.append(reinterpret_cast<const char*>(bytes.data()), run);
    if (special == bytes.end()) {
      reader_.Consume(run);
      bytes = reader_.Peek();
      if (bytes.empty()) break;  // the physical end, or a failure
      continue;
    }
    const std::uint8_t byte = *special;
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
  Trim(line);
  return LineStatus::kLine;
}

}  // namespace pvx
