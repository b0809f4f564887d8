// StateTable: the state-name table, read from STATEDAT.AAA: 32-byte entries back to back,
// each a 2-byte abbreviation, a 20-byte name filled out with blanks, and 10
// bytes that are kept but never read. Full state names on a city line are
// turned into their abbreviations through it.
#ifndef PVX_IMPORTER_RULES_STATE_TABLE_H_
#define PVX_IMPORTER_RULES_STATE_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/contact_record.h"

namespace pvx {

inline constexpr std::size_t kStateAbbrevWidth = 2;
inline constexpr std::size_t kStateNameWidth = 20;
inline constexpr std::size_t kStateEntrySize = kStateAbbrevWidth + kStateNameWidth + 10;
static_assert(kStateEntrySize == 32);
inline constexpr int kStateSlots = 55;

inline constexpr const char* kStateTableFileName = "STATEDAT.AAA";

// The one index of a table's names, which LookUpState() and the vector
// kernels both search: each name, without its trailing blanks and in upper
// case, filed under StateKey() of its length and first byte, so that a
// look-up compares only the one or two names of the candidate's key. Plain
// arrays, so that the kernels read it without calling into this file.
struct StateIndex {
  static constexpr int kKeys = (kStateNameWidth + 1) * 32;
  struct Entry {
    // The name in upper case (as LookUpState() compares it), zero-filled to 24 bytes.
    std::uint64_t upper[3];
    std::uint8_t abbreviation[kStateAbbrevWidth];
  };
  // The entries of key k are entries[first_of_key[k]] up to entries[first_of_key[k + 1]],
  // in slot order, so that the first slot of a name is found first.
  std::uint8_t first_of_key[kKeys + 1];
  Entry entries[kStateSlots];
};

// The key of a name of `length` bytes (at most kStateNameWidth) whose first
// byte is `first`: its length and the first byte's low five bits, which
// upper-casing leaves as they are; 0 for the empty name. Internal linkage
// (`static`), as the kernels compile their own copy (field_rules.h).
static constexpr int StateKey(std::size_t length, std::uint8_t first) {
  return length == 0 ? 0 : static_cast<int>(length) * 32 + (first & 31);
}

// The abbreviation of the first entry under `key` whose name, in upper case
// and zero-filled to 24 bytes, is `upper`; null when there is none.
static constexpr const std::uint8_t* FindStateName(const StateIndex& index, int key,
                                                   const std::uint64_t upper[3]) {
  for (int at = index.first_of_key[key]; at < index.first_of_key[key + 1]; ++at) {
    const StateIndex::Entry& entry = index.entries[at];
    if (entry.upper[0] == upper[0] && entry.upper[1] == upper[1] && entry.upper[2] == upper[2]) {
      return entry.abbreviation;
    }
  }
  return nullptr;
}

class StateTable {
 public:
  // LoadStateTable's part here: fills the table from the bytes of the file: the first whole
  // entries, at most kStateSlots of them; an incomplete tail is ignored. Returns the number of
  // entries loaded (StateCount).
  int Load(std::span<const std::uint8_t> file_bytes);

  int StateCount() const { return state_count_; }

  // LookUpState: looks the candidate up by name, case-blind for a to z only, against each
  // stored name without its trailing blanks. On the first match copies that
  // entry's abbreviation into STATE of `record` and returns true; otherwise
  // writes nothing and returns false.
  bool LookUpState(std::string_view candidate, ContactRecord& record) const;

  // The names indexed, as LookUpState() and the vector kernels search them; made by Load().
  const StateIndex& index() const { return index_; }

 private:
  std::array<std::array<std::uint8_t, kStateEntrySize>, kStateSlots> slots_{};
  int state_count_ = 0;
  StateIndex index_{};
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_STATE_TABLE_H_
