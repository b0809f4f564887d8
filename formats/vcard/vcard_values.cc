#include "formats/vcard/vcard_values.h"

#include <algorithm>
#include <cerrno>
#include <span>

namespace pvx {
namespace {

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The charsets whose bytes are read as UTF-8 where they are UTF-8 (ASCII is
// UTF-8 too).
bool IsUtf8(const std::string& charset) {
  return charset.empty() || charset == "UTF-8" || charset == "UTF8" || charset == "US-ASCII" ||
         charset == "ASCII";
}

bool IsCodePage437(const std::string& charset) {
  return charset == "CP437" || charset == "IBM437" || charset == "437";
}

void ToCodePage437InPlace(Utf8LabelConverter& converter, std::string& text) {
  std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
  text.resize(converter.Convert(bytes, /*at_end=*/true).written);
}

}  // namespace

std::string DecodeQuotedPrintable(std::string_view value) {
  std::string decoded;
  decoded.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '=' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 &&
        HexDigit(value[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2])));
      i += 2;
    } else {
      decoded.push_back(value[i]);
    }
  }
  return decoded;
}

namespace {

// VcardComponentsInto, or the whole value unescaped into one component when
// `parted` is false. The bytes between escapes and separators are appended a
// run at a time.
std::size_t Components(std::string_view value, bool parted, char separator, std::size_t at_least,
                       std::vector<std::string>& components) {
  std::size_t count = 0;
  // The next component begins: an element of `components` reused, its room kept.
  const auto begin = [&] {
    if (components.size() == count) components.emplace_back();
    components[count++].clear();
  };
  begin();
  const char stop_sign = parted ? separator : '\\';
  // Most values hold no escape: then only the separators stop the parts.
  const bool escaped_any = value.find('\\') != std::string_view::npos;
  for (;;) {
    std::size_t stop = std::min(value.find(stop_sign), value.size());
    if (escaped_any) stop = std::min(stop, value.find('\\'));
    std::string& component = components[count - 1];
    component.append(value.substr(0, stop));
    if (stop == value.size()) break;
    const char c = value[stop];
    value.remove_prefix(stop + 1);
    if (c != '\\') {
      begin();
    } else if (value.empty()) {
      component.push_back('\\');
    } else {
      const char escaped = value.front();
      value.remove_prefix(1);
      if (escaped == 'n' || escaped == 'N') {
        component.push_back('\n');
      } else if (escaped == '\\' || escaped == ',' || escaped == ';' || escaped == ':') {
        component.push_back(escaped);
      } else {
        component.push_back('\\');
        component.push_back(escaped);
      }
    }
  }
  const std::size_t found = count;
  while (count < at_least) begin();
  return found;
}

}  // namespace

std::vector<std::string> VcardComponents(std::string_view value, char separator) {
  std::vector<std::string> components;
  components.resize(Components(value, /*parted=*/true, separator, 0, components));
  return components;
}

std::size_t VcardComponentsInto(std::string_view value, char separator, std::size_t at_least,
                                std::vector<std::string>& components) {
  return Components(value, /*parted=*/true, separator, at_least, components);
}

std::string_view VcardUnescapedInto(std::string_view value, std::vector<std::string>& room) {
  Components(value, /*parted=*/false, '\0', 0, room);
  return room.front();
}

VcardTextDecoder::~VcardTextDecoder() {
  if (descriptor_ != kNoDescriptor) iconv_close(descriptor_);
}

bool VcardTextDecoder::ToUtf8(const std::string& charset, std::string& bytes) {
  if (charset != charset_) {
    if (descriptor_ != kNoDescriptor) iconv_close(descriptor_);
    descriptor_ = iconv_open("UTF-8", charset.c_str());
    charset_ = charset;
  }
  if (descriptor_ == kNoDescriptor) return false;
  iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
  std::string utf8(bytes.size() * 4 + 4, '\0');
  char* in = bytes.data();
  std::size_t in_left = bytes.size();
  char* out = utf8.data();
  std::size_t out_left = utf8.size();
  while (in_left > 0) {
    if (iconv(descriptor_, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      const std::size_t written = static_cast<std::size_t>(out - utf8.data());
      utf8.resize(utf8.size() * 2);
      out = utf8.data() + written;
      out_left = utf8.size() - written;
      continue;
    }
    // A byte that is no letter of the charset, or a letter cut off at the end.
    *out++ = kUnknownLetter;
    --out_left;
    ++in;
    --in_left;
  }
  utf8.resize(static_cast<std::size_t>(out - utf8.data()));
  bytes = std::move(utf8);
  return true;
}

bool VcardTextDecoder::Decode(const VcardProperty& property, std::string& text) {
  const VcardParameters& parameters = property.parameters;
  const std::string& charset = parameters.charset;
  if (!parameters.quoted_printable) {
    text = property.value;
    if (IsUtf8(charset) || IsCodePage437(charset)) return true;
    if (!ToUtf8(charset, text)) return false;
    ToCodePage437InPlace(converter_, text);
    return true;
  }
  text = DecodeQuotedPrintable(property.value);
  if (IsCodePage437(charset)) return true;
  const bool known = IsUtf8(charset) || ToUtf8(charset, text);
  ToCodePage437InPlace(converter_, text);
  return known;
}

}  // namespace pvx
