#include "formats/contact_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pvx {
namespace {

static_assert(std::ranges::all_of(kContactColumns,
                                  [](ContactColumn c) { return c.length <= kNotes.width; }),
              "the conversion's buffer holds the longest column");

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr std::string_view kEmptyPhone = "   -   -    ";
static_assert(kEmptyPhone.size() == kDashedPhoneLength);

// A control byte that no text keeps: every one but the tab and the line
// breaks. No code page of the list has a control character in its upper
// half, so the bytes tell.
bool IsDroppedControl(std::uint8_t byte) {
  return (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F;
}

bool IsBlankOrDropped(std::uint8_t byte) { return byte == ' ' || IsDroppedControl(byte); }

// A byte that stands for itself in every code page of the list, and that
// every text keeps: a blank, a letter, a digit or a sign of ASCII.
constexpr auto IsPrintableAscii = [](std::uint8_t byte) {
  return static_cast<std::uint8_t>(byte - 0x20) < 0x5F;
};

}  // namespace

ContactText::ContactText(int code_page)
    : descriptor_(iconv_open("UTF-8", IconvCodePageName(code_page).c_str())) {
  if (descriptor_ == reinterpret_cast<iconv_t>(-1)) error_ = errno;
  // Every code page that pvxout takes is one the system converts from
  // (contact_text_test.cc holds the list to it), so a conversion that does
  // not open had no memory to load its module in: the system says EINVAL then.
  if (error_ == EINVAL) error_ = ENOMEM;
  phone_[kPhoneFirstDashAt] = '-';
  phone_[kPhoneSecondDashAt] = '-';
}

ContactText::~ContactText() {
  if (error_ == 0) iconv_close(descriptor_);
}

void ContactText::Load(ContactRecordBytes record) {
  std::ranges::copy(record, record_.begin());
  // The telephone number's three parts, each behind its dash.
  constexpr std::size_t kFirst = kPhoneFirstDashAt;
  constexpr std::size_t kSecond = kPhoneSecondDashAt - kPhoneFirstDashAt - 1;
  const auto digits = record.subspan(kPhone.offset, kPhone.width).begin();
  std::copy_n(digits, kFirst, phone_.begin());
  std::copy_n(digits + kFirst, kSecond, phone_.begin() + kPhoneFirstDashAt + 1);
  std::copy_n(digits + kFirst + kSecond, kPhone.width - kFirst - kSecond,
              phone_.begin() + kPhoneSecondDashAt + 1);
}

std::span<const std::uint8_t> ContactText::Bytes(ColumnIndex column) const {
  if (column == kOutPhone) return phone_;
  const Field field = kContactColumns[column].field;
  return std::span<const std::uint8_t>(record_).subspan(field.offset, field.width);
}

std::span<const std::uint8_t> ContactText::Trimmed(ColumnIndex column) const {
  const std::span<const std::uint8_t> bytes = Bytes(column);
  // Blanks first, the common case, eight at a time; control bytes are rare.
  std::size_t end = bytes.size();
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020;
  for (std::uint64_t word; end >= sizeof word; end -= sizeof word) {
    std::memcpy(&word, bytes.data() + end - sizeof word, sizeof word);
    if (word != kEightBlanks) break;
  }
  while (end > 0 && bytes[end - 1] == ' ') --end;
  if (end > 0 && IsDroppedControl(bytes[end - 1])) {
    while (end > 0 && IsBlankOrDropped(bytes[end - 1])) --end;
  }
  return bytes.first(end);
}

bool ContactText::IsBlank(ColumnIndex column) const {
  if (column == kOutPhone) {
    // The dashes are the column's own.
    return std::ranges::equal(phone_, kEmptyPhone, [](std::uint8_t b, char c) {
      return b == static_cast<std::uint8_t>(c) || (c == ' ' && IsDroppedControl(b));
    });
  }
  return Trimmed(column).empty();
}

std::string_view ContactText::Text(ColumnIndex column) {
  if (column == kOutPhone && IsBlank(column)) return {};
  std::span<const std::uint8_t> bytes = Trimmed(column);
  // Every code page of the list has ASCII as its lower half, so most text
  // needs no converting, and holds no control byte to leave out.
  if (std::ranges::all_of(bytes, IsPrintableAscii)) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
  const auto end = std::remove_copy_if(bytes.begin(), bytes.end(), kept_.begin(), IsDroppedControl);
  bytes = std::span<const std::uint8_t>(kept_.data(), end);
  // iconv(3) takes its input as char*, but does not write to it.
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
  std::size_t in_left = bytes.size();
  char* out = utf8_.data();
  std::size_t out_left = utf8_.size();
  while (in_left > 0) {
    if (iconv(descriptor_, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1)) break;
    // A single-byte code page stops only at a byte it has no character for (EILSEQ).
    out = std::copy(kReplacementCharacter.begin(), kReplacementCharacter.end(), out);
    out_left -= kReplacementCharacter.size();
    ++in;
    --in_left;
  }
  return std::string_view(utf8_.data(), static_cast<std::size_t>(out - utf8_.data()));
}

}  // namespace pvx
