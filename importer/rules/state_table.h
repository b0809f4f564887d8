// The state-name table, read from STATEDAT.AAA: 32-byte entries back to back,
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

// The names of a table as the fast line kernels look them up (pieces/kernel_choice.h),
// in plain arrays that they read without calling into this file: each name
// filed under a key made of its length and its first byte in upper case, so
// that a look-up compares only the one or two names of the candidate's key.
// The key of a name of `length` bytes whose first byte, in upper case, is
// `first` is length * 32 + (first & 31), and 0 for the empty name.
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

class StateTable {
 public:
  // Fills the table from the bytes of the file: the first whole entries, at
  // most kStateSlots of them; an incomplete tail is ignored. Returns the
  // number of entries loaded (StateCount).
  int Load(std::span<const std::uint8_t> file_bytes);

  int StateCount() const { return state_count_; }

  // Looks the candidate up by name, case-blind for a to z only, against each
  // stored name without its trailing blanks. On the first match copies that
  // entry's abbreviation into STATE of `record` and returns true; otherwise
  // writes nothing and returns false.
  bool LookUpState(std::string_view candidate, ContactRecord& record) const;

  // The same names, indexed for the fast kernels; made by Load().
  const StateIndex& index() const { return index_; }

 private:
  void MakeIndex();

  std::array<std::array<std::uint8_t, kStateEntrySize>, kStateSlots> slots_{};
  // Each stored name without its trailing blanks and in upper case, made once by Load().
  std::array<std::array<std::uint8_t, kStateNameWidth>, kStateSlots> upper_names_{};
  std::array<std::size_t, kStateSlots> name_lengths_{};
  // The slots ordered by the length of their names, each length in slot
  // order, and where each length begins in that order: a lookup compares
  // only names as long as the candidate, the first slot first.
  std::array<int, kStateSlots> by_length_{};
  std::array<int, kStateNameWidth + 2> first_of_length_{};
  int state_count_ = 0;
  StateIndex index_{};
};

}  // namespace pvx

#endif  // PVX_IMPORTER_RULES_STATE_TABLE_H_
