#include "importer/rules/state_table.h"

#include <algorithm>
#include <cstring>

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
    const std::uint8_t* name = slots_[n].data() + kStateAbbrevWidth;
    std::size_t name_length = kStateNameWidth;
    while (name_length > 0 && name[name_length - 1] == ' ') --name_length;
    name_lengths_[n] = name_length;
    std::transform(name, name + name_length, upper_names_[n].begin(), UpperCase);
  }
  for (int n = 0; n < state_count_; ++n) by_length_[n] = n;
  std::stable_sort(by_length_.begin(), by_length_.begin() + state_count_,
                   [&](int a, int b) { return name_lengths_[a] < name_lengths_[b]; });
  for (std::size_t length = 0, at = 0; length < first_of_length_.size(); ++length) {
    while (at < static_cast<std::size_t>(state_count_) && name_lengths_[by_length_[at]] < length) {
      ++at;
    }
    first_of_length_[length] = static_cast<int>(at);
  }
  MakeIndex();
  return state_count_;
}

void StateTable::MakeIndex() {
  index_ = {};
  std::array<int, kStateSlots> key_of{};
  std::array<int, StateIndex::kKeys + 1> count{};
  for (int n = 0; n < state_count_; ++n) {
    const std::size_t length = name_lengths_[n];
    key_of[n] = length == 0 ? 0 : static_cast<int>(length) * 32 + (upper_names_[n][0] & 31);
    ++count[key_of[n] + 1];
  }
  for (int key = 0; key < StateIndex::kKeys; ++key) {
    count[key + 1] += count[key];
    index_.first_of_key[key + 1] = static_cast<std::uint8_t>(count[key + 1]);
  }
  // Filed in slot order within each key: count[key] is where the next entry of the key goes.
  for (int n = 0; n < state_count_; ++n) {
    StateIndex::Entry& entry = index_.entries[count[key_of[n]]++];
    std::memcpy(entry.upper, upper_names_[n].data(), name_lengths_[n]);
    std::copy_n(slots_[n].begin(), kStateAbbrevWidth, entry.abbreviation);
  }
}

bool StateTable::LookUpState(std::string_view candidate, ContactRecord& record) const {
  // No stored name is longer than its 20 bytes, so a longer candidate cannot match.
  if (candidate.size() > kStateNameWidth) return false;
  std::array<std::uint8_t, kStateNameWidth> upper;
  std::transform(candidate.begin(), candidate.end(), upper.begin(),
                 [](char c) { return UpperCase(static_cast<std::uint8_t>(c)); });
  for (int at = first_of_length_[candidate.size()]; at < first_of_length_[candidate.size() + 1];
       ++at) {
    const int n = by_length_[at];
    if (std::equal(upper.begin(), upper.begin() + candidate.size(), upper_names_[n].begin())) {
      std::copy_n(slots_[n].begin(), kStateAbbrevWidth, FieldBytes(record, kState).begin());
      return true;
    }
  }
  return false;
}

}  // namespace pvx
