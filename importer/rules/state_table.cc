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
  // Each name without its trailing blanks and in upper case, and its key.
  std::array<std::array<std::uint8_t, kStateNameWidth>, kStateSlots> upper_names{};
  std::array<std::size_t, kStateSlots> name_lengths{};
  std::array<int, kStateSlots> key_of{};
  std::array<int, StateIndex::kKeys + 1> count{};
  for (int n = 0; n < state_count_; ++n) {
    std::copy_n(file_bytes.subspan(static_cast<std::size_t>(n) * kStateEntrySize).begin(),
                kStateEntrySize, slots_[n].begin());
    const std::uint8_t* name = slots_[n].data() + kStateAbbrevWidth;
    std::size_t name_length = kStateNameWidth;
    while (name_length > 0 && name[name_length - 1] == ' ') --name_length;
    name_lengths[n] = name_length;
    std::transform(name, name + name_length, upper_names[n].begin(), UpperCase);
    key_of[n] = StateKey(name_length, upper_names[n][0]);
    ++count[key_of[n] + 1];
  }
  index_ = {};
  for (int key = 0; key < StateIndex::kKeys; ++key) {
    count[key + 1] += count[key];
    index_.first_of_key[key + 1] = static_cast<std::uint8_t>(count[key + 1]);
  }
  // Filed in slot order within each key: count[key] is where the next entry of the key goes.
  for (int n = 0; n < state_count_; ++n) {
    StateIndex::Entry& entry = index_.entries[count[key_of[n]]++];
    std::memcpy(entry.upper, upper_names[n].data(), name_lengths[n]);
    std::copy_n(slots_[n].begin(), kStateAbbrevWidth, entry.abbreviation);
  }
  return state_count_;
}

bool StateTable::LookUpState(std::string_view candidate, ContactRecord& record) const {
  // No stored name is longer than its 20 bytes, so a longer candidate cannot match.
  if (candidate.size() > kStateNameWidth) return false;
  std::uint8_t upper[sizeof(StateIndex::Entry::upper)] = {};
  std::transform(candidate.begin(), candidate.end(), upper,
                 [](char c) { return UpperCase(static_cast<std::uint8_t>(c)); });
  std::uint64_t words[3];
  std::memcpy(words, upper, sizeof words);
  const int key = StateKey(candidate.size(), upper[0]);
  const std::uint8_t* abbreviation = FindStateName(index_, key, words);
  if (!abbreviation) return false;
  std::copy_n(abbreviation, kStateAbbrevWidth, FieldBytes(record, kState).begin());
  return true;
}

}  // namespace pvx
