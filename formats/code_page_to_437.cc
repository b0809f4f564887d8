#include "formats/code_page_to_437.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "formats/code_pages.h"

namespace pvx {
namespace {

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// Every character of these code pages is in the Basic Multilingual Plane.
constexpr std::size_t kUtf8PerByte = 3;

bool IsAscii(const std::string& text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<std::uint8_t>(c) < 0x80; });
}

}  // namespace

CodePageTo437::CodePageTo437(int code_page) : descriptor_(kNoDescriptor) {
  if (code_page == kDosCodePage) return;
  descriptor_ = iconv_open("UTF-8", IconvCodePageName(code_page).c_str());
  if (descriptor_ == kNoDescriptor) error_ = errno;
}

CodePageTo437::~CodePageTo437() {
  if (descriptor_ != kNoDescriptor) iconv_close(descriptor_);
}

void CodePageTo437::Convert(std::string& text) {
  // Every code page of the list has ASCII as its lower half.
  if (descriptor_ == kNoDescriptor || IsAscii(text)) return;
  converted_.resize(text.size() * kUtf8PerByte);
  // iconv(3) takes its input as char*, but does not write to it.
  char* in = text.data();
  std::size_t in_left = text.size();
  char* out = converted_.data();
  std::size_t out_left = converted_.size();
  while (in_left > 0) {
    if (iconv(descriptor_, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1)) break;
    // A single-byte code page stops only at a byte it has no character for (EILSEQ).
    *out++ = static_cast<char>(kUnknownLetter);
    --out_left;
    ++in;
    --in_left;
  }
  converted_.resize(static_cast<std::size_t>(out - converted_.data()));
  const Utf8LabelConverter::Converted written = utf8_.Convert(
      {reinterpret_cast<std::uint8_t*>(converted_.data()), converted_.size()}, /*at_end=*/true);
  text.assign(converted_.data(), written.written);
}

}  // namespace pvx
