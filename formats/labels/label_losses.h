// What a contact record loses when it is written as a label and read back
// by pvxin, which places every line of a label by the number of lines alone
// and fills MAIL_LIST, PHONE and the lead word itself.
//
// A record comes back unchanged when pvxin could have written it from the
// label that is written for it: a lead word of 0; PHONE blank (a label holds
// no phone); MAIL_LIST blank, or, where NOTES is not blank, the marker "*1"
// (notes take a fifth line, which pvxin marks as a label of too many lines,
// and a label holds no mailing list); every text free of commas, of two blanks in a row and
// of control bytes but the tab; a last name without a blank unless it is
// the name line's only word, whose first byte may be one; a city of at most
// 19 bytes (pvxin counts the blank in front of the state); a state of two
// bytes that are not blanks; a ZIP code of five digits or blanks and a
// ZIP+4 of four digits or blanks; and, since pvxin reads labels into code
// page 437, bytes beyond ASCII only in a file of that code page.
#ifndef PVX_FORMATS_LABELS_LABEL_LOSSES_H_
#define PVX_FORMATS_LABELS_LABEL_LOSSES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/contact_record.h"

namespace pvx {

// Why a record may not come back unchanged, the first that holds in this order. A
// marked one may: pvxin may mark its label the same way again.
enum class LabelLoss : std::uint8_t {
  kNone,
  kMarked,    // MAIL_LIST holds another marker ("*" and its code) than pvxin gives the label
  kMailList,  // MAIL_LIST holds anything else but blanks
  kNotes,     // NOTES is not blank and MAIL_LIST is: pvxin marks the label of five lines
  kPhone,     // PHONE is not blank
  kOther,     // a text that pvxin reads otherwise, or a lead word that is not 0
};
inline constexpr std::size_t kLabelLossKinds = 6;

// Why `record`, whose text is in code page `code_page`, may not come back unchanged;
// kNone for a record that comes back byte for byte.
LabelLoss LossOf(ContactRecordBytes record, int code_page);

// The records of one conversion that may not come back unchanged, by their loss.
class LabelLosses {
 public:
  void Count(LabelLoss loss) { ++counts_[static_cast<std::size_t>(loss)]; }
  std::uint64_t count(LabelLoss loss) const { return counts_[static_cast<std::size_t>(loss)]; }
  // The records that may not come back unchanged.
  std::uint64_t lost() const;
  // The note on standard error for a file of `records` records, of which
  // lost() > 0: "2 of 5 records may not come back unchanged through pvxin
  // (1 marked, 1 with a phone number)", the losses that occur in the order
  // of LabelLoss.
  std::string InWords(std::uint64_t records) const;

 private:
  std::array<std::uint64_t, kLabelLossKinds> counts_{};
};

}  // namespace pvx

#endif  // PVX_FORMATS_LABELS_LABEL_LOSSES_H_
