#include "importer/lists/listed_record.h"

#include <algorithm>
#include <string_view>

#include "importer/rules/field_rules.h"
#include "importer/rules/label_fields.h"

namespace pvx {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A Ctrl-Z, which ends a label file.
constexpr char kEndOfText = 0x1A;

// A telephone number as pvxout writes it: its ten bytes with a dash after
// the third and the sixth, trailing blanks trimmed.
constexpr std::size_t kDashedPhone = kPhone.width + 2;
constexpr std::size_t kFirstDash = 3;
constexpr std::size_t kSecondDash = 7;

class RecordBuilder {
 public:
  RecordBuilder(const ListedContact& contact, ContactRecord& record, std::vector<ListedNote>& notes)
      : contact_(contact), record_(record), notes_(notes) {}

  // The text of `part`, without trailing blanks, line ends as blanks and
  // NULs and Ctrl-Zs left out (noted): a record holds every byte a label
  // line may hold, and no other.
  std::string Clean(ContactPart part, Field field) {
    const std::string_view given = contact_.text[part];
    std::string text;
    bool line_end = false;
    bool dropped = false;
    for (std::size_t at = 0; at < given.size(); ++at) {
      const char c = given[at];
      if (c == '\r' || c == '\n') {
        // A CR LF is one line end.
        if (c == '\r' && at + 1 < given.size() && given[at + 1] == '\n') ++at;
        text += ' ';
        line_end = true;
      } else if (c == '\0' || c == kEndOfText) {
        dropped = true;
      } else {
        text += c;
      }
    }
    if (line_end) Note(part, std::string(field.name) + " held a line end, written as a blank");
    if (dropped) Note(part, std::string(field.name) + " held a NUL or a Ctrl-Z, left out");
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  // Stores `text` into `field`, noting a cut.
  void Fit(ContactPart part, Field field, std::string_view text) {
    if (!StoreText(record_, field, text)) {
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
};

void PutNames(RecordBuilder& builder, const ListedContact& contact) {
  std::string last = builder.Clean(kPartLastName, kLastName);
  std::string first = builder.Clean(kPartFirstName, kFirstName);
  if (last.empty() && first.empty() && !contact.text[kPartFullName].empty()) {
    // As a label's name line: commas left out, blanks run together, split at the last blank.
    std::string line = builder.Clean(kPartFullName, kLastName);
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
// leading 1; empty when it holds other than ten.
std::string TenDigits(std::string_view phone) {
  std::string digits;
  std::copy_if(phone.begin(), phone.end(), std::back_inserter(digits), IsDigit);
  if (digits.size() == kPhone.width + 1 && digits.front() == '1') digits.erase(0, 1);
  return digits.size() == kPhone.width ? digits : std::string();
}

void PutPhone(RecordBuilder& builder) {
  std::string phone = builder.Clean(kPartPhone, kPhone);
  if (!phone.empty() && phone.size() <= kDashedPhone) {
    std::string dashed = phone;
    dashed.resize(kDashedPhone, ' ');
    if (dashed[kFirstDash] == '-' && dashed[kSecondDash] == '-') {
      builder.Fit(kPartPhone, kPhone,
                  dashed.substr(0, kFirstDash) +
                      dashed.substr(kFirstDash + 1, kSecondDash - kFirstDash - 1) +
                      dashed.substr(kSecondDash + 1));
      return;
    }
  }
  const std::string digits = TenDigits(phone);
  builder.Fit(kPartPhone, kPhone, digits.empty() ? phone : digits);
}

void PutState(RecordBuilder& builder, const StateTable& states, ContactRecord& record) {
  const std::string state = builder.Clean(kPartState, kState);
  if (state.size() > kState.width && states.LookUpState(state, record)) return;
  builder.Fit(kPartState, kState, state);
}

bool AllDigitsOfLength(std::string_view text, std::size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), IsDigit);
}

void PutZip(RecordBuilder& builder) {
  std::string zip = builder.Clean(kPartZipCode, kZipCode);
  std::string zip4 = builder.Clean(kPartZip4, kZip4);
  if (zip4.empty() && zip.size() == kZipCodeDigits + kDashedZip4 && zip[kZipCodeDigits] == '-' &&
      AllDigitsOfLength(zip.substr(0, kZipCodeDigits), kZipCodeDigits) &&
      AllDigitsOfLength(zip.substr(kZipCodeDigits + 1), kZip4Digits)) {
    zip4 = zip.substr(kZipCodeDigits + 1);
    zip.resize(kZipCodeDigits);
  } else if (zip4.empty() && AllDigitsOfLength(zip, kUndashedZipDigits)) {
    zip4 = zip.substr(kZipCodeDigits);
    zip.resize(kZipCodeDigits);
  }
  builder.Fit(kPartZipCode, kZipCode, zip);
  builder.Fit(kPartZip4, kZip4, zip4);
}

}  // namespace

void BuildListedRecord(const ListedContact& contact, const StateTable& states,
                       ContactRecord& record, std::vector<ListedNote>& notes) {
  RecordBuilder builder(contact, record, notes);
  std::fill_n(record.begin(), kLeadWordWidth, std::uint8_t{0});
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
