#include "formats/column_names.h"

#include <algorithm>
#include <array>

namespace pvx {
namespace {

struct KnownName {
  std::string_view normalised;
  ColumnMeaning meaning;
};

constexpr std::string_view kBlank = " ";
constexpr std::string_view kComma = ", ";

// Each name as NormalisedColumnName() leaves it.
constexpr std::array kKnownNames = std::to_array<KnownName>({
    {"lastname", {kPartLastName, {}}},
    {"surname", {kPartLastName, {}}},
    {"familyname", {kPartLastName, {}}},
    {"last", {kPartLastName, {}}},
    {"firstname", {kPartFirstName, {}}},
    {"givenname", {kPartFirstName, {}}},
    {"forename", {kPartFirstName, {}}},
    {"first", {kPartFirstName, {}}},
    {"middlename", {kPartFirstName, kBlank}},
    {"additionalname", {kPartFirstName, kBlank}},
    {"name", {kPartFullName, {}}},
    {"fullname", {kPartFullName, {}}},
    {"displayname", {kPartFullName, {}}},
    {"contactname", {kPartFullName, {}}},
    {"company", {kPartCompany, {}}},
    {"companyname", {kPartCompany, {}}},
    {"organization", {kPartCompany, {}}},
    {"organisation", {kPartCompany, {}}},
    {"organizationname", {kPartCompany, {}}},
    {"organization1name", {kPartCompany, {}}},
    {"phone", {kPartPhone, {}}},
    {"telephone", {kPartPhone, {}}},
    {"phonenumber", {kPartPhone, {}}},
    {"telephonenumber", {kPartPhone, {}}},
    {"homephone", {kPartPhone, {}}},
    {"workphone", {kPartPhone, {}}},
    {"businessphone", {kPartPhone, {}}},
    {"mobilephone", {kPartPhone, {}}},
    {"mobile", {kPartPhone, {}}},
    {"cellphone", {kPartPhone, {}}},
    {"primaryphone", {kPartPhone, {}}},
    {"otherphone", {kPartPhone, {}}},
    {"phone1value", {kPartPhone, {}}},
    {"phone2value", {kPartPhone, {}}},
    {"phone3value", {kPartPhone, {}}},
    {"street", {kPartStreet, {}}},
    {"streetaddress", {kPartStreet, {}}},
    {"address", {kPartStreet, {}}},
    {"addressline1", {kPartStreet, {}}},
    {"address1", {kPartStreet, {}}},
    {"street1", {kPartStreet, {}}},
    {"homestreet", {kPartStreet, {}}},
    {"businessstreet", {kPartStreet, {}}},
    {"otherstreet", {kPartStreet, {}}},
    {"address1street", {kPartStreet, {}}},
    {"mailingstreet", {kPartStreet, {}}},
    {"addressline2", {kPartStreet, kComma}},
    {"address2", {kPartStreet, kComma}},
    {"street2", {kPartStreet, kComma}},
    {"homestreet2", {kPartStreet, kComma}},
    {"businessstreet2", {kPartStreet, kComma}},
    {"otherstreet2", {kPartStreet, kComma}},
    {"address1extendedaddress", {kPartStreet, kComma}},
    {"city", {kPartCity, {}}},
    {"town", {kPartCity, {}}},
    {"locality", {kPartCity, {}}},
    {"homecity", {kPartCity, {}}},
    {"businesscity", {kPartCity, {}}},
    {"othercity", {kPartCity, {}}},
    {"address1city", {kPartCity, {}}},
    {"mailingcity", {kPartCity, {}}},
    {"state", {kPartState, {}}},
    {"province", {kPartState, {}}},
    {"region", {kPartState, {}}},
    {"stateprovince", {kPartState, {}}},
    {"stateorprovince", {kPartState, {}}},
    {"homestate", {kPartState, {}}},
    {"businessstate", {kPartState, {}}},
    {"otherstate", {kPartState, {}}},
    {"address1region", {kPartState, {}}},
    {"mailingstate", {kPartState, {}}},
    {"zip", {kPartZipCode, {}}},
    {"zipcode", {kPartZipCode, {}}},
    {"postalcode", {kPartZipCode, {}}},
    {"postcode", {kPartZipCode, {}}},
    {"zippostalcode", {kPartZipCode, {}}},
    {"homepostalcode", {kPartZipCode, {}}},
    {"businesspostalcode", {kPartZipCode, {}}},
    {"otherpostalcode", {kPartZipCode, {}}},
    {"address1postalcode", {kPartZipCode, {}}},
    {"mailingzip", {kPartZipCode, {}}},
    {"mailingpostalcode", {kPartZipCode, {}}},
    {"zip4", {kPartZip4, {}}},
    {"zipplus4", {kPartZip4, {}}},
    {"plus4", {kPartZip4, {}}},
    {"notes", {kPartNotes, {}}},
    {"note", {kPartNotes, {}}},
    {"comments", {kPartNotes, {}}},
    {"comment", {kPartNotes, {}}},
    {"remarks", {kPartNotes, {}}},
    {"maillist", {kPartMailList, {}}},
    {"mailinglist", {kPartMailList, {}}},
    {"list", {kPartMailList, {}}},
    {"group", {kPartMailList, {}}},
    {"groups", {kPartMailList, {}}},
    {"groupmembership", {kPartMailList, {}}},
    {"category", {kPartMailList, {}}},
    {"categories", {kPartMailList, {}}},
    {"labels", {kPartMailList, {}}},
    {"tags", {kPartMailList, {}}},
});

}  // namespace

std::string NormalisedColumnName(std::string_view name) {
  std::string normalised;
  for (const char c : name) {
    if (c >= 'A' && c <= 'Z') {
      normalised += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      normalised += c;
    }
  }
  return normalised;
}

std::optional<ColumnMeaning> MeaningOfColumn(std::string_view name) {
  const std::string normalised = NormalisedColumnName(name);
  const auto known =
      std::ranges::find(kKnownNames, std::string_view(normalised), &KnownName::normalised);
  if (known == kKnownNames.end()) return std::nullopt;
  return known->meaning;
}

}  // namespace pvx
