#include "importer/run/converted_input.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "importer/rules/label_text.h"

namespace pvx {
namespace {

constexpr char kUtf8[] = "UTF-8";
constexpr char kCodePage437[] = "CP437";
const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);
constexpr std::size_t kIconvFailed = static_cast<std::size_t>(-1);

}  // namespace

bool CanConvertToCodePage437(const std::string& code) {
  // An empty name would have iconv take the locale's character set.
  if (code.empty()) return false;
  const iconv_t conversion = ::iconv_open(kUtf8, code.c_str());
  if (conversion == kNoConversion) return false;
  ::iconv_close(conversion);
  return true;
}

bool IsCodePage437(const std::string& code) {
  if (code.empty()) return false;
  const iconv_t conversion = ::iconv_open(kCodePage437, code.c_str());
  if (conversion == kNoConversion) return false;
  std::array<char, 256> every_byte;
  for (std::size_t byte = 0; byte < every_byte.size(); ++byte) {
    every_byte[byte] = static_cast<char>(byte);
  }
  std::array<char, 2 * every_byte.size()> converted;
  char* in = every_byte.data();
  std::size_t in_left = every_byte.size();
  char* out = converted.data();
  std::size_t out_left = converted.size();
  const bool whole = ::iconv(conversion, &in, &in_left, &out, &out_left) != kIconvFailed;
  ::iconv_close(conversion);
  return whole && out_left == converted.size() - every_byte.size() &&
         std::equal(every_byte.begin(), every_byte.end(), converted.begin());
}

ConvertedInput::ConvertedInput(InputFile& in, const std::string& code)
    : in_(in),
      conversion_(::iconv_open(kUtf8, code.c_str())),
      read_(NewIoBuffer(kBufferSize)),
      converted_(NewIoBuffer(kBufferSize)) {
  if (conversion_ == kNoConversion) error_ = errno;
}

ConvertedInput::~ConvertedInput() {
  if (conversion_ != kNoConversion) ::iconv_close(conversion_);
}

ReadResult ConvertedInput::Read(std::span<std::uint8_t> buffer) {
  while (given_ == converted_end_) {
    if (error_ != 0) return {0, error_};
    if (ended_) return {0, 0};
    Convert();
  }
  const std::size_t n = std::min(buffer.size(), converted_end_ - given_);
  const std::span<const std::uint8_t> given(converted_.get() + given_, n);
  std::memcpy(buffer.data(), given.data(), n);
  CountLineEnds(given);
  given_ += n;
  return {n, 0};
}

void ConvertedInput::Convert() {
  given_ = converted_end_ = 0;
  if (read_begin_ == read_end_ || partial_character_) {
    ReadMore();
    if (error_ != 0 || ended_) return;
  }
  char* in = reinterpret_cast<char*>(read_.get() + read_begin_);
  std::size_t in_left = read_end_ - read_begin_;
  char* out = reinterpret_cast<char*>(converted_.get());
  std::size_t out_left = kBufferSize;
  const std::size_t result = ::iconv(conversion_, &in, &in_left, &out, &out_left);
  const int error = errno;
  read_begin_ = read_end_ - in_left;
  converted_end_ = kBufferSize - out_left;
  WriteCodePage437();
  partial_character_ = result == kIconvFailed && error == EINVAL;
  // E2BIG only says the converted buffer is full.
  if (result == kIconvFailed && error == EILSEQ) error_ = EILSEQ;
}

void ConvertedInput::ReadMore() {
  // The start of a character cut off by the last read goes to the front.
  const std::size_t held = read_end_ - read_begin_;
  std::memmove(read_.get(), read_.get() + read_begin_, held);
  read_begin_ = 0;
  read_end_ = held;
  const ReadResult read = in_.Read({read_.get() + held, kBufferSize - held});
  if (read.error != 0) {
    error_ = read.error;
  } else if (read.count > 0) {
    read_end_ += read.count;
  } else if (held > 0) {
    error_ = EILSEQ;  // the input ends inside a character
  } else {
    // A code with shift states may have a last sequence to write.
    char* out = reinterpret_cast<char*>(converted_.get());
    std::size_t out_left = kBufferSize;
    ::iconv(conversion_, nullptr, nullptr, &out, &out_left);
    converted_end_ = kBufferSize - out_left;
    WriteCodePage437();
    ended_ = true;
  }
}

void ConvertedInput::WriteCodePage437() {
  // iconv writes whole letters only, so none is held for later.
  converted_end_ = letters_.Convert({converted_.get(), converted_end_}, /*at_end=*/true).written;
}

void ConvertedInput::CountLineEnds(std::span<const std::uint8_t> given) {
  if (given.empty()) return;
  // An LF right after a CR belongs to the same line end. Each byte is weighed
  // against the one before it, with no branch, so that the loop runs on
  // many bytes at once.
  const auto starts_line_end = [](std::uint8_t before, std::uint8_t byte) {
    return static_cast<unsigned>(IsLineEnd(byte)) &
           ~static_cast<unsigned>(JoinsLineEnd(before, byte));
  };
  std::uint64_t ends = starts_line_end(after_cr_ ? kCr : 0, given[0]);
  for (std::size_t i = 1; i < given.size(); ++i) ends += starts_line_end(given[i - 1], given[i]);
  line_ends_ += ends;
  after_cr_ = given.back() == kCr;
}

}  // namespace pvx
