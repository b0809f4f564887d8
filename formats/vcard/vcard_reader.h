// vCards 2.1, 3.0 and 4.0 read as a contact list, one card a contact, from
// a file whose bytes are code page 437 already where it was UTF-8 or code
// page 437 (vcard_values.h says how quoted-printable and CHARSET= are read).
// Property names and parameters are read case-blind, groups ("item1.ADR")
// left out. What a card gives, each part's place being the line its
// property begins on and the contact's the BEGIN:VCARD line:
//
//   N     family;given;additional;prefix;suffix: the last name is the
//         family name, the first name the given one, with the additional
//         names behind it after a blank
//   FN    the full name, only in a card without N: a card with N, empty or
//         not, has given its name there (pvxout writes N:;;;; and an FN of
//         "Record 3" or the company for a record without a name)
//   ORG   the company: the first component
//   ADR   the one preferred (TYPE=PREF, PREF, 4.0's PREF=n: the lowest n),
//         else the first: pobox;ext;street;locality;region;code;country.
//         The street, the extended address behind it after ", " (the PO box
//         in its place when there is no street), the city, the state; the
//         postal code "Z-F" is the ZIP code Z and the ZIP+4 F when Z holds
//         at most 5 bytes and F 1 to 4 without a dash ("02139-4307",
//         pvxout's "-4307" for a ZIP+4 without a ZIP code), or parted at
//         the sixth byte when it is a dash (pvxout's "1-2  -3" for a ZIP
//         code or ZIP+4 holding a dash of its own), else the ZIP code whole.
//         A country other than the United States is noted.
//   TEL   the one preferred, else the first; a URI's "tel:" left out
//   NOTE  the notes (the first NOTE); a "\n" in it is a line feed
//   CATEGORIES  the mail list: the categories of every CATEGORIES joined
//         by ",", at most kLongestVcardProperty bytes: a CATEGORIES that
//         would make them longer is left out, and noted
//
// A card without an address is a contact all the same, noted; a
// card that gives no part is skipped. Other properties are passed over, and
// their names listed once by unknown_columns() (EMAIL, PHOTO, X-...: what a
// card holds that no part takes), but for VERSION, PRODID, REV and UID,
// which every card may have; a nested card (2.1's AGENT) is passed over
// whole.
//
// Not vCards, malformed(): a line outside a card that is not blank, an
// END:VCARD outside a card, a card that has no END:VCARD before the file
// ends. Noted in the contact and read on: a property of a part longer than
// kLongestVcardProperty, cut to it; a CHARSET that the system cannot
// convert from; a line in a card that is no property (no ':'), passed over.
#ifndef PVX_FORMATS_VCARD_VCARD_READER_H_
#define PVX_FORMATS_VCARD_VCARD_READER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/input_output.h"
#include "formats/contact_list.h"
#include "formats/utf8_labels.h"
#include "formats/vcard/vcard_chunks.h"
#include "formats/vcard/vcard_properties.h"
#include "formats/vcard/vcard_values.h"

namespace pvx {

// Reads the cards on one thread, or in chunks of whole cards on several
// (chunked(), vcard_chunks.h says where the chunks end).
class VcardListReader : public ContactListReader, private ChunkedContactList {
 public:
  // The most names that unknown_columns() keeps.
  static constexpr std::size_t kUnknownNamesKept = 64;

  // Reads `in`, whose first line is line `lines_before` + 1 of the file.
  explicit VcardListReader(InputFile& in, std::uint64_t lines_before = 0)
      : in_(in), properties_(std::in_place, in, lines_before) {}

  // Reads its input anew from where it now stands, as a reader made for it
  // with `lines_before` would, its counts and names cleared; the room of
  // its buffers is kept.
  void Restart(std::uint64_t lines_before);

  bool Next(ListedContact& contact) override;
  int error() const override { return properties_->error(); }
  std::string malformed() const override { return malformed_; }
  std::uint64_t skipped() const override { return skipped_; }
  std::vector<std::string> unknown_columns() const override { return unknown_; }

  // The letters that quoted-printable values and values of other charsets
  // were written with in code page 437 (the rest of the file was converted
  // before the reader saw it).
  const LetterCounts* converted_letters() const override { return &decoder_.counts(); }
  ChunkedContactList* chunked() override { return this; }

 private:
  bool ReadChunk(ContactChunk& chunk, std::size_t contacts) override;
  std::unique_ptr<ChunkContacts> ChunkReader() const override;
  void CountPassedOver(const ContactChunk& chunk) override;

  // What a card gave so far that is decided when it ends.
  struct Card {
    bool has_name = false;             // an N came
    std::uint64_t full_name_line = 0;  // of its FN, 0 without one (full_name_)
    int address_rank = kNotPreferred + 1;
    int phone_rank = kNotPreferred + 1;
    std::string country;
    std::uint64_t address_line = 0;
    bool has_notes = false;
    bool has_company = false;
    bool categories_cut = false;  // some were left out, and noted
    std::uint64_t depth = 1;      // of cards inside cards
  };

  // Finds the next BEGIN:VCARD; false at the end of the file or when
  // something else stands before it.
  bool FindCard(ListedContact& contact);
  // Reads the card's properties up to its END:VCARD into `contact`.
  bool ReadCard(ListedContact& contact);
  void TakeProperty(const VcardProperty& property, ListedContact& contact, Card& card);
  void TakeName(const VcardProperty& property, ListedContact& contact, Card& card);
  void TakePhone(const VcardProperty& property, ListedContact& contact, Card& card);
  void TakeCategories(const VcardProperty& property, ListedContact& contact, Card& card);
  void TakeAddress(const VcardProperty& property, ListedContact& contact, Card& card);
  void Finish(ListedContact& contact, const Card& card);
  // The property's value in code page 437, its escapes kept; notes what was amiss.
  // The view holds until the next call and the next property read.
  std::string_view Text(const VcardProperty& property, ListedContact& contact);
  void Put(ListedContact& contact, ContactPart part, std::string_view text, std::uint64_t line);
  void NoteUnknown(std::string_view name);

  InputFile& in_;
  // Where the cards are read one by one: `in_`, or once the chunks ended,
  // what they left of it (rest_).
  std::optional<VcardPropertyReader> properties_;
  std::unique_ptr<VcardCardCutter> cutter_;  // made by the first ReadChunk()
  std::unique_ptr<InputFile> rest_;
  bool chunks_ended_ = false;
  VcardTextDecoder decoder_;
  VcardProperty property_;
  // Kept from property to property for their room: a value decoded, its components.
  std::string text_;
  std::vector<std::string> parts_;
  std::string joined_;                  // parts joined
  std::vector<std::string> unescaped_;  // a value unescaped whole
  // The FN of the card being read, once its full_name_line is set.
  std::string full_name_;
  std::string line_digits_ = "0";  // the number of the line line_digits_of_
  std::uint64_t line_digits_of_ = 0;
  std::string malformed_;
  std::uint64_t skipped_ = 0;
  std::vector<std::string> unknown_;
};

}  // namespace pvx

#endif  // PVX_FORMATS_VCARD_VCARD_READER_H_
