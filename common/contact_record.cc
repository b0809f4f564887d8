#include "common/contact_record.h"

#include <algorithm>

namespace pvx {

bool StoreText(ContactRecord& record, Field field, std::string_view text) {
  const std::span<std::uint8_t> bytes = FieldBytes(record, field);
  const std::size_t kept = std::min(text.size(), field.width);
  std::copy_n(text.begin(), kept, bytes.begin());
  std::fill(bytes.begin() + kept, bytes.end(), std::uint8_t{' '});
  return text.size() <= field.width;
}

}  // namespace pvx
