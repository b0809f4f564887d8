#include "importer/state_table.h"

#include <algorithm>

namespace pvx {
namespace {

constexpr std::uint8_t UpperCase(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - ('a' - 'A')) : c;
}

}  // namespace

int StateTable::Load(std::span<const std::uint8_t> file_bytes) {
  // Records past the last slot are ignored rather than refusing the file.
  const std::size_t whole = file_bytes.size() / kStateEntrySize;
  state_count_ = static_cast<int>(std::min<std::size_t>(whole, kStateSlots));
  for (int n = 0; n < state_count_; ++n) {
    std::copy_n(file_bytes.subspan(static_cast<std::size_t>(n) * kStateEntrySize).begin(),
                kStateEntrySize, slots_[n].begin());
  }
  return state_count_;
}

bool StateTable::LookUpState(std::string_view candidate, ContactRecord& record) const {
  // No stored name is longer than its 20 bytes, so a longer candidate cannot match.
  if (candidate.size() > kStateNameWidth) return false;
  for (int n = 0; n < state_count_; ++n) {
    const auto& slot = slots_[n];
    const std::uint8_t* name = slot.data() + kStateAbbrevWidth;
    std::size_t name_length = kStateNameWidth;
    while (name_length > 0 && name[name_length - 1] == ' ') --name_length;
    if (name_length != candidate.size()) continue;
    const bool same =
        std::equal(candidate.begin(), candidate.end(), name, [](char a, std::uint8_t b) {
          return UpperCase(static_cast<std::uint8_t>(a)) == UpperCase(b);
        });
    if (same) {
      std::copy_n(slot.begin(), kStateAbbrevWidth, FieldBytes(record, kState).begin());
      return true;
    }
  }
  return false;
}

}  // namespace pvx
