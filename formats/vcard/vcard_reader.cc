#include "formats/vcard/vcard_reader.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "formats/csv/csv_cells.h"

namespace pvx {
namespace {

// The parts of ADR, in their order.
enum AddressComponent : std::size_t {
  kPostOfficeBox,
  kExtendedAddress,
  kStreetAddress,
  kLocality,
  kRegion,
  kPostalCode,
  kCountry,
  kAddressComponents,
};

// The longest ZIP code and ZIP+4 that a postal code is taken apart into.
constexpr std::size_t kZipCodeLength = 5;
constexpr std::size_t kZip4Length = 4;

// The properties that every card may have and that say nothing of the
// contact: not listed among those passed over.
constexpr std::array<std::string_view, 4> kBookkeeping = {"VERSION", "PRODID", "REV", "UID"};

// Whether `value` names a card: "VCARD" in any case, blanks behind it.
bool IsVcard(std::string_view value) {
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value.size() == 5 && std::ranges::equal(value, std::string_view("VCARD"),
                                                 [](char a, char b) { return (a & ~0x20) == b; });
}

// Whether `country` is the United States, as address books write it.
bool IsUnitedStates(std::string_view country) {
  std::string letters;
  for (const char c : country) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) letters.push_back(c & ~0x20);
  }
  return letters == "US" || letters == "USA" || letters == "UNITEDSTATES" ||
         letters == "UNITEDSTATESOFAMERICA";
}

// `first`, then `separator` and `second` when both hold text; into `joined`,
// whose room is kept.
std::string_view Joined(std::string_view first, std::string_view second, std::string_view separator,
                        std::string& joined) {
  joined.assign(first);
  if (!joined.empty() && !second.empty()) joined += separator;
  joined += second;
  return joined;
}

// The line number `line` into `text`, whose room is kept.
void LineInto(std::uint64_t line, std::string& text) {
  char digits[20];
  char* first = std::end(digits);
  do {
    *--first = static_cast<char>('0' + line % 10);
    line /= 10;
  } while (line != 0);
  text.assign(first, std::end(digits));
}

}  // namespace

bool VcardListReader::Next(ListedContact& contact) {
  for (;;) {
    contact.Clear();
    // What follows a line that is no vCard is not read as cards.
    if (!malformed_.empty()) return false;
    if (!FindCard(contact) || !ReadCard(contact)) return false;
    if (std::ranges::any_of(contact.text, [](const std::string& t) { return !t.empty(); })) {
      return true;
    }
    ++skipped_;
  }
}

bool VcardListReader::FindCard(ListedContact& contact) {
  if (!properties_->Next(property_)) return false;
  if (property_.name == "BEGIN" && IsVcard(property_.value)) {
    LineInto(property_.line, contact.start);
    return true;
  }
  const bool is_end = property_.name == "END" && IsVcard(property_.value);
  malformed_ = "line " + std::to_string(property_.line) +
               (is_end ? ": END:VCARD outside a card" : ": text outside a card");
  return false;
}

bool VcardListReader::ReadCard(ListedContact& contact) {
  Card card;
  full_name_.clear();
  const std::uint64_t begin_line = property_.line;
  while (properties_->Next(property_)) {
    const std::string_view name = property_.name;
    const bool names_card = (name == "BEGIN" || name == "END") && IsVcard(property_.value);
    if (names_card && name == "BEGIN") {
      ++card.depth;
    } else if (names_card) {
      if (--card.depth > 0) continue;
      Finish(contact, card);
      return true;
    } else if (card.depth == 1) {
      TakeProperty(property_, contact, card);
    }
  }
  if (error() == 0) {
    malformed_ = "line " + std::to_string(begin_line) + ": the card begun here has no END:VCARD";
  }
  return false;
}

void VcardListReader::TakeProperty(const VcardProperty& property, ListedContact& contact,
                                   Card& card) {
  // Compared as views: their sizes first.
  const std::string_view name = property.name;
  if (!property.has_colon) {
    contact.Note("line " + std::to_string(property.line) +
                 ": a line that is no property, passed over");
  } else if (name == "N") {
    TakeName(property, contact, card);
  } else if (name == "FN") {
    if (card.full_name_line != 0) return;
    full_name_.assign(VcardUnescapedInto(Text(property, contact), unescaped_));
    card.full_name_line = property.line;
  } else if (name == "ORG") {
    if (card.has_company) return;
    card.has_company = true;
    VcardComponentsInto(Text(property, contact), ';', 1, parts_);
    Put(contact, kPartCompany, parts_[0], property.line);
  } else if (name == "ADR") {
    TakeAddress(property, contact, card);
  } else if (name == "TEL") {
    TakePhone(property, contact, card);
  } else if (name == "NOTE") {
    if (card.has_notes) return;
    card.has_notes = true;
    Put(contact, kPartNotes, VcardUnescapedInto(Text(property, contact), unescaped_),
        property.line);
  } else if (name == "CATEGORIES") {
    TakeCategories(property, contact, card);
  } else if (std::ranges::find(kBookkeeping, name) == kBookkeeping.end()) {
    NoteUnknown(name);
  }
}

void VcardListReader::TakeName(const VcardProperty& property, ListedContact& contact, Card& card) {
  if (card.has_name) return;
  card.has_name = true;
  std::vector<std::string>& components = parts_;
  VcardComponentsInto(Text(property, contact), ';', 3, components);
  Put(contact, kPartLastName, components[0], property.line);
  Put(contact, kPartFirstName, Joined(components[1], components[2], " ", joined_), property.line);
}

void VcardListReader::TakeCategories(const VcardProperty& property, ListedContact& contact,
                                     Card& card) {
  const std::size_t count = VcardComponentsInto(Text(property, contact), ',', 0, parts_);
  std::string& categories = joined_;
  categories.clear();
  for (std::size_t at = 0; at < count; ++at) {
    if (!categories.empty() && !parts_[at].empty()) categories += ',';
    categories += parts_[at];
  }
  std::string& mail_list = contact.text[kPartMailList];
  if (categories.empty()) return;
  // Bounded as one property is, so that a card of any length takes bounded memory.
  if (mail_list.size() + 1 + categories.size() > kLongestVcardProperty) {
    if (!card.categories_cut) {
      contact.Note("line " + std::to_string(property.line) +
                   ": CATEGORIES left out: the card's categories would be longer than " +
                   std::to_string(kLongestVcardProperty) + " bytes");
    }
    card.categories_cut = true;
    return;
  }
  if (mail_list.empty()) {
    LineInto(property.line, contact.where[kPartMailList]);
  } else {
    mail_list += ',';
  }
  mail_list += categories;
}

void VcardListReader::TakePhone(const VcardProperty& property, ListedContact& contact, Card& card) {
  if (property.parameters.preference >= card.phone_rank) return;
  card.phone_rank = property.parameters.preference;
  std::string_view phone = VcardUnescapedInto(Text(property, contact), unescaped_);
  // 4.0 gives the number as a URI.
  if (phone.size() >= 4 && (phone[0] | 0x20) == 't' && (phone[1] | 0x20) == 'e' &&
      (phone[2] | 0x20) == 'l' && phone[3] == ':') {
    phone.remove_prefix(4);
  }
  Put(contact, kPartPhone, phone, property.line);
}

void VcardListReader::TakeAddress(const VcardProperty& property, ListedContact& contact,
                                  Card& card) {
  if (property.parameters.preference >= card.address_rank) return;
  card.address_rank = property.parameters.preference;
  std::vector<std::string>& parts = parts_;
  VcardComponentsInto(Text(property, contact), ';', kAddressComponents, parts);
  const std::string& street =
      parts[kStreetAddress].empty() ? parts[kPostOfficeBox] : parts[kStreetAddress];
  const std::uint64_t line = property.line;
  Put(contact, kPartStreet, Joined(street, parts[kExtendedAddress], ", ", joined_), line);
  Put(contact, kPartCity, parts[kLocality], line);
  Put(contact, kPartState, parts[kRegion], line);
  const std::string& code = parts[kPostalCode];
  // A dash behind the ZIP code's width parts them, as pvxout writes a ZIP
  // code or ZIP+4 that holds a dash of its own: "1-2  -" or "12345-".
  const bool at_width = code.size() > kZipCodeLength && code[kZipCodeLength] == '-';
  const std::size_t dash = at_width ? kZipCodeLength : code.rfind('-');
  const std::size_t zip4_length = code.size() - dash - 1;
  if (dash != std::string::npos && dash <= kZipCodeLength && (zip4_length >= 1 || at_width) &&
      zip4_length <= kZip4Length) {
    std::string zip_code = code.substr(0, dash);
    if (at_width) zip_code.erase(zip_code.find_last_not_of(' ') + 1);
    Put(contact, kPartZipCode, std::move(zip_code), line);
    Put(contact, kPartZip4, code.substr(dash + 1), line);
  } else {
    Put(contact, kPartZipCode, code, line);
    Put(contact, kPartZip4, "", line);
  }
  card.country = parts[kCountry];
  card.address_line = line;
}

void VcardListReader::Finish(ListedContact& contact, const Card& card) {
  if (!card.has_name) Put(contact, kPartFullName, full_name_, card.full_name_line);
  if (card.address_line == 0) contact.Note("the card holds no address");
  if (!card.country.empty() && !IsUnitedStates(card.country)) {
    contact.Note("line " + std::to_string(card.address_line) + ": the address is in " +
                 card.country + ", which has no field: left out");
  }
}

std::string_view VcardListReader::Text(const VcardProperty& property, ListedContact& contact) {
  const auto where = [&] { return "line " + std::to_string(property.line) + ": "; };
  if (property.cut) {
    contact.Note(where() + property.name + " is longer than " +
                 std::to_string(kLongestVcardProperty) + " bytes: cut");
  }
  // Most values are the file's bytes as they stand: no copy of them.
  if (!property.parameters.quoted_printable && property.parameters.charset.empty()) {
    return property.value;
  }
  if (!decoder_.Decode(property, text_)) {
    contact.Note(where() + "CHARSET=" + property.parameters.charset +
                 " is none that can be read: taken as UTF-8 or code page 437");
  }
  return text_;
}

void VcardListReader::Put(ListedContact& contact, ContactPart part, std::string_view text,
                          std::uint64_t line) {
  if (text.empty()) {
    contact.where[part].clear();
  } else {
    // The contact's strings keep their room from contact to contact; the
    // parts of a property share its line's number.
    if (line != line_digits_of_) {
      LineInto(line, line_digits_);
      line_digits_of_ = line;
    }
    contact.where[part].assign(line_digits_);
  }
  contact.text[part].assign(text);
}

void VcardListReader::NoteUnknown(std::string_view name) {
  if (name.empty() || unknown_.size() >= kUnknownNamesKept) return;
  if (std::ranges::find(unknown_, name) == unknown_.end()) unknown_.emplace_back(name);
}

bool VcardListReader::ReadChunk(ContactChunk& chunk, std::size_t contacts) {
  if (chunks_ended_) return false;
  if (!cutter_) cutter_ = std::make_unique<VcardCardCutter>(in_);
  chunk.bytes.clear();
  chunk.first = cutter_->lines();
  if (!cutter_->TakeCards(chunk.bytes, contacts)) {
    chunks_ended_ = true;
    rest_ = cutter_->Rest();
    properties_.emplace(*rest_, cutter_->lines());
  }
  return !chunk.bytes.empty();
}

void VcardListReader::Restart(std::uint64_t lines_before) {
  properties_->Restart(lines_before);
  malformed_.clear();
  skipped_ = 0;
  unknown_.clear();
  decoder_.ClearCounts();
}

void VcardListReader::CountPassedOver(const ContactChunk& chunk) {
  skipped_ += chunk.skipped;
  for (const std::string& name : chunk.unknown_columns) NoteUnknown(name);
  decoder_.AddCounts(chunk.letters);
}

namespace {

// A chunk's cards, each made a contact by a reader of the chunk's lines
// alone, which counts what the file's reader counts. The reader is kept
// from chunk to chunk, so that memory stays the same.
class VcardChunkContacts : public ChunkContacts {
 public:
  void Begin(ContactChunk& chunk) override {
    chunk_ = &chunk;
    chunk.skipped = 0;
    input_.Reset(chunk.bytes);
    reader_.Restart(chunk.first);
  }
  bool Next(ListedContact& contact) override { return reader_.Next(contact); }
  void End() override {
    chunk_->skipped = reader_.skipped();
    chunk_->unknown_columns = reader_.unknown_columns();
    chunk_->letters = *reader_.converted_letters();
  }

 private:
  ChunkInput input_;
  VcardListReader reader_{input_};
  ContactChunk* chunk_ = nullptr;
};

}  // namespace

std::unique_ptr<ChunkContacts> VcardListReader::ChunkReader() const {
  return std::make_unique<VcardChunkContacts>();
}

}  // namespace pvx
