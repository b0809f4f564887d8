#include "importer/lists/listed_record.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "formats/contact_columns.h"
#include "importer/lists/clean_text.h"
#include "importer/rules/field_rules.h"
#include "importer/rules/label_fields.h"

namespace pvx {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A record of blank fields behind a lead word of 0.
constexpr ContactRecord kBlankRecord = [] {
  ContactRecord record{};
  std::fill(record.begin() + kLeadWordWidth, record.end(), std::uint8_t{' '});
  return record;
}();

// A telephone number as pvxout writes it: the column of contact_columns.h,
// trailing blanks trimmed.
constexpr std::size_t kDashedPhone = kDashedPhoneLength;
constexpr std::size_t kFirstDash = kPhoneFirstDashAt;
constexpr std::size_t kSecondDash = kPhoneSecondDashAt;

class RecordBuilder {
 public:
  RecordBuilder(const ListedContact& contact, ContactRecord& record, std::vector<ListedNote>& notes)
      : contact_(contact), record_(record), notes_(notes) {}

  // The text of `part`, without trailing blanks, line ends as blanks and
  // NULs and Ctrl-Zs left out (noted): a record holds every byte a label
  // line may hold, and no other. A view of the contact's text, or of this
  // builder's scratch text for the part.
  std::string_view Clean(ContactPart part, Field field) {
    const std::string& text = contact_.text[part];
    if (text.empty()) return {};  // the most parts of the most lists
    const CleanedText cleaned = CleanText(text, scratch_[part]);
    if (cleaned.line_end)
      Note(part, std::string(field.name) + " held a line end, written as a blank");
    if (cleaned.dropped) Note(part, std::string(field.name) + " held a NUL or a Ctrl-Z, left out");
    return cleaned.text;
  }

  // Stores `text` into `field`, which holds blanks, noting a cut.
  void Fit(ContactPart part, Field field, std::string_view text) {
    const std::size_t kept = std::min(text.size(), field.width);
    // An empty view may carry no pointer at all, which memcpy must not be given.
    if (kept > 0) std::memcpy(record_.data() + field.offset, text.data(), kept);
    if (kept < text.size()) {
      Note(part, std::string(field.name) + " cut from " + std::to_string(text.size()) + " to " +
                     std::to_string(field.width) + " bytes");
    }
  }
  void Put(ContactPart part, Field field) { Fit(part, field, Clean(part, field)); }

  void Note(ContactPart part, std::string words) {
    notes_.push_back(
        {contact_.where[part].empty() ? contact_.start : contact_.where[part], std::move(words)});
  }

 private:
  const ListedContact& contact_;
  ContactRecord& record_;
  std::vector<ListedNote>& notes_;
  std::array<std::string, kContactPartCount> scratch_;
};

void PutNames(RecordBuilder& builder, const ListedContact& contact) {
  const std::string_view last = builder.Clean(kPartLastName, kLastName);
  const std::string_view first = builder.Clean(kPartFirstName, kFirstName);
  if (last.empty() && first.empty() && !contact.text[kPartFullName].empty()) {
    // As a label's name line: commas left out, blanks run together, split at the last blank.
    std::string line(builder.Clean(kPartFullName, kLastName));
    NormaliseLine(line);
    line.erase(0, line.find_first_not_of(' '));
    const NameLineParts parts = SplitNameLine(line);
    builder.Fit(kPartFullName, kLastName, parts.last_name);
    builder.Fit(kPartFullName, kFirstName, parts.first_name);
    return;
  }
  builder.Fit(kPartLastName, kLastName, last);
  builder.Fit(kPartFirstName, kFirstName, first);
}

// The ten digits of a telephone number written with other signs, or with a
// leading 1, into `digits`; false when it holds other than ten.
bool TenDigits(std::string_view phone, std::array<char, kPhone.width>& digits) {
  const auto count = static_cast<std::size_t>(std::ranges::count_if(phone, IsDigit));
  const bool leading_one =
      count == kPhone.width + 1 && *std::ranges::find_if(phone, IsDigit) == '1';
  if (count != kPhone.width && !leading_one) return false;
  std::size_t skip = leading_one ? 1 : 0;
  std::size_t kept = 0;
  for (const char c : phone) {
    if (!IsDigit(c)) continue;
    if (skip > 0) {
      --skip;
    } else {
      digits[kept++] = c;
    }
  }
  return true;
}

void PutPhone(RecordBuilder& builder) {
  const std::string_view phone = builder.Clean(kPartPhone, kPhone);
  std::array<char, kPhone.width> digits;
  if (!phone.empty() && phone.size() <= kDashedPhone) {
    // As pvxout writes it, dashes after the third and sixth bytes, blanks trimmed.
    std::array<char, kDashedPhone> dashed;
    dashed.fill(' ');
    std::copy(phone.begin(), phone.end(), dashed.begin());
    if (dashed[kFirstDash] == '-' && dashed[kSecondDash] == '-') {
      std::copy_n(dashed.begin(), kFirstDash, digits.begin());
      std::copy_n(dashed.begin() + kFirstDash + 1, kSecondDash - kFirstDash - 1,
                  digits.begin() + kFirstDash);
      std::copy(dashed.begin() + kSecondDash + 1, dashed.end(), digits.begin() + kSecondDash - 1);
      builder.Fit(kPartPhone, kPhone, std::string_view(digits.data(), digits.size()));
      return;
    }
  }
  builder.Fit(kPartPhone, kPhone,
              TenDigits(phone, digits) ? std::string_view(digits.data(), digits.size()) : phone);
}

void PutState(RecordBuilder& builder, const StateTable& states, ContactRecord& record) {
  const std::string_view state = builder.Clean(kPartState, kState);
  if (state.size() > kState.width && states.LookUpState(state, record)) return;
  builder.Fit(kPartState, kState, state);
}

void PutZip(RecordBuilder& builder) {
  std::string_view zip = builder.Clean(kPartZipCode, kZipCode);
  std::string_view zip4 = builder.Clean(kPartZip4, kZip4);
  if (zip4.empty() && zip.size() == kZipCodeDigits + kDashedZip4 && zip[kZipCodeDigits] == '-' &&
      AllDigits(zip.substr(0, kZipCodeDigits)) && AllDigits(zip.substr(kZipCodeDigits + 1))) {
    zip4 = zip.substr(kZipCodeDigits + 1);
    zip = zip.substr(0, kZipCodeDigits);
  } else if (zip4.empty() && zip.size() == kUndashedZipDigits && AllDigits(zip)) {
    zip4 = zip.substr(kZipCodeDigits);
    zip = zip.substr(0, kZipCodeDigits);
  }
  builder.Fit(kPartZipCode, kZipCode, zip);
  builder.Fit(kPartZip4, kZip4, zip4);
}

}  // namespace

void BuildListedRecord(const ListedContact& contact, const StateTable& states,
                       ContactRecord& record, std::vector<ListedNote>& notes) {
  RecordBuilder builder(contact, record, notes);
  // Every field is stored once at most, into its blanks.
  record = kBlankRecord;
  PutNames(builder, contact);
  builder.Put(kPartCompany, kCompany);
  builder.Put(kPartNotes, kNotes);
  builder.Put(kPartMailList, kMailList);
  PutPhone(builder);
  builder.Put(kPartStreet, kStreet);
  builder.Put(kPartCity, kCity);
  PutState(builder, states, record);
  PutZip(builder);
}

}  // namespace pvx
