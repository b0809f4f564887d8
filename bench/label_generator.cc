#include "bench/label_generator.h"

#include <algorithm>
#include <charconv>

namespace pvx {
namespace {

// `value` in decimal, at least `digits` digits with leading zeros.
void PutNumber(std::string& out, std::uint32_t value, int digits = 1) {
  char text[16];
  char* end = std::to_chars(text, text + sizeof(text), value).ptr;
  for (int width = static_cast<int>(end - text); width < digits; ++width) out += '0';
  out.append(text, end);
}

struct State {
  std::string_view abbreviation;
  std::string_view name;
};

constexpr State kStates[] = {
    {"AL", "Alabama"},        {"AK", "Alaska"},        {"AZ", "Arizona"},
    {"AR", "Arkansas"},       {"CA", "California"},    {"CO", "Colorado"},
    {"CT", "Connecticut"},    {"DE", "Delaware"},      {"FL", "Florida"},
    {"GA", "Georgia"},        {"HI", "Hawaii"},        {"ID", "Idaho"},
    {"IL", "Illinois"},       {"IN", "Indiana"},       {"IA", "Iowa"},
    {"KS", "Kansas"},         {"KY", "Kentucky"},      {"LA", "Louisiana"},
    {"ME", "Maine"},          {"MD", "Maryland"},      {"MA", "Massachusetts"},
    {"MI", "Michigan"},       {"MN", "Minnesota"},     {"MS", "Mississippi"},
    {"MO", "Missouri"},       {"MT", "Montana"},       {"NE", "Nebraska"},
    {"NV", "Nevada"},         {"NH", "New Hampshire"}, {"NJ", "New Jersey"},
    {"NM", "New Mexico"},     {"NY", "New York"},      {"NC", "North Carolina"},
    {"ND", "North Dakota"},   {"OH", "Ohio"},          {"OK", "Oklahoma"},
    {"OR", "Oregon"},         {"PA", "Pennsylvania"},  {"RI", "Rhode Island"},
    {"SC", "South Carolina"}, {"SD", "South Dakota"},  {"TN", "Tennessee"},
    {"TX", "Texas"},          {"UT", "Utah"},          {"VT", "Vermont"},
    {"VA", "Virginia"},       {"WA", "Washington"},    {"WV", "West Virginia"},
    {"WI", "Wisconsin"},      {"WY", "Wyoming"},       {"DC", "District of Columbia"},
};

constexpr std::string_view kFirstNames[] = {
    "James",  "Mary",  "Robert", "Patricia",  "John",    "Jennifer", "Michael", "Linda",
    "David",  "Susan", "Thomas", "Karen",     "Charles", "Nancy",    "Daniel",  "Lisa",
    "Joseph", "Betty", "Mark",   "Sandra",    "Paul",    "Ashley",   "Kevin",   "Dorothy",
    "Brian",  "Carol", "George", "Michelle",  "Edward",  "Emily",    "Ronald",  "Margaret",
    "Jo",     "Al",    "Ann",    "Maximilian"};

constexpr std::string_view kLastNames[] = {
    "Smith",    "Johnson", "Williams",  "Brown",        "Jones",     "Garcia",
    "Miller",   "Davis",   "Rodriguez", "Martinez",     "Hernandez", "Lopez",
    "Gonzalez", "Wilson",  "Anderson",  "Thomas",       "Taylor",    "Moore",
    "Jackson",  "Martin",  "Lee",       "Thompson",     "White",     "Harris",
    "Clark",    "Lewis",   "Robinson",  "Walker",       "Young",     "Allen",
    "King",     "Wright",  "O'Brien",   "Van der Berg", "Ng",        "Fitzgerald-Montgomery"};

constexpr std::string_view kTitles[] = {"Dr.", "Mr.", "Mrs.", "Ms.", "Prof."};

constexpr std::string_view kCompanies[] = {
    "Acme Supply Co.",
    "Northwind Traders",
    "Blue Ridge Hardware",
    "Summit Insurance Group",
    "Riverside Dental, P.C.",
    "Lakeview Realty",
    "First National Bank",
    "Golden Gate Consulting, Inc.",
    "Pioneer Feed & Seed",
    "Midwest Tool and Die",
    "Harbor Freight Lines",
    "Evergreen Landscaping",
    "Cornerstone Church",
    "Tri-County Electric Cooperative Association of Rural Users",
    "Smith & Sons"};

constexpr std::string_view kNotes[] = {
    "Attn: Accounts Payable", "c/o Front Desk",
    "Purchasing Dept.",       "Building 4",
    "Attn: Human Resources",  "Marketing",
    "Shipping, Receiving",    "Room 210",
    "Mail Stop 14-B",         "Office of the President and Chief Executive Officer"};

constexpr std::string_view kStreetNames[] = {
    "Main",   "Oak",      "Maple", "Cedar",  "Elm",    "Washington", "Lake",
    "Hill",   "Park",     "Pine",  "Walnut", "Sunset", "Lincoln",    "Jackson",
    "Church", "Highland", "Mill",  "Spring", "Cherry", "Ridge",      "Martin Luther King Jr",
    "Broad",  "Center",   "Meadow"};

constexpr std::string_view kStreetTypes[] = {"St",   "Ave",    "Rd",     "Blvd",   "Ln",
                                             "Dr",   "Ct",     "Way",    "Pl",     "Street",
                                             "Road", "Avenue", "Circle", "Parkway"};

constexpr std::string_view kDirections[] = {"N", "S", "E", "W", "NE", "SW"};

constexpr std::string_view kCities[] = {"Springfield",
                                        "Franklin",
                                        "Greenville",
                                        "Bristol",
                                        "Clinton",
                                        "Salem",
                                        "Fairview",
                                        "Madison",
                                        "Georgetown",
                                        "Ada",
                                        "Boise",
                                        "Albany",
                                        "Dallas",
                                        "Rye",
                                        "Salt Lake City",
                                        "St Louis",
                                        "Santa Fe",
                                        "Rancho Palos Verdes",
                                        "Winston-Salem",
                                        "Lake Havasu City",
                                        "Kansas City",
                                        "New York",
                                        "North Richland Hills",
                                        "Rancho Santa Margarita",
                                        "Coeur d'Alene",
                                        "Truth or Consequences"};

// Separators between the city, the state and the ZIP code, as people type them.
constexpr std::string_view kSeparators[] = {" ", " ", " ", ", ", ", ", " , ", "  ", ",  ", " ,"};

// A word of `list`; for an unmarked label one that `fits` its field.
template <std::size_t kSize, typename Fits>
std::string_view PickFitting(Random& random, const std::string_view (&list)[kSize], bool unmarked,
                             Fits fits) {
  std::string_view word = random.Pick(list);
  while (unmarked && !fits(word)) word = random.Pick(list);
  return word;
}

// What unmarked labels keep to. A last name is a word of LAST_NAME's width:
// the words in front of its last blank would go into FIRST_NAME, and after a
// title, a first name and an initial overflow it.
bool FitsLastName(std::string_view name) {
  return name.size() <= 20 && name.find(' ') == std::string_view::npos;
}
bool FitsCompany(std::string_view company) { return company.size() <= 30; }
// The city and the blank in front of the state fill CITY.
bool FitsCity(std::string_view city) { return city.size() < 20; }

// A line start or end with extra blanks now and then; the reader trims them.
void Pad(Random& random, std::string& out) {
  if (random.Chance(5)) out.append(random.Chance(50) ? " " : "   ");
}

void NameLine(Random& random, bool unmarked, std::string& out) {
  Pad(random, out);
  const std::uint32_t form = random.Below(10);
  if (form == 0) {
    // "Last, First": the comma goes and the first name is taken as the last.
    out.append(PickFitting(random, kLastNames, unmarked, FitsLastName));
    out.append(", ");
    out.append(random.Pick(kFirstNames));
  } else {
    if (form == 1) {
      out.append(random.Pick(kTitles));
      out.append(" ");
    }
    out.append(random.Pick(kFirstNames));
    out.append(form == 2 ? "  " : " ");
    if (form == 3) {
      const char initial[] = {static_cast<char>('A' + random.Below(26)), '.', ' ', '\0'};
      out.append(initial);
    }
    out.append(PickFitting(random, kLastNames, unmarked, FitsLastName));
  }
  Pad(random, out);
  out.append("\r\n");
}

// An unmarked street has neither direction nor apartment, and so fits its 35 bytes.
void StreetLine(Random& random, bool unmarked, std::string& out) {
  Pad(random, out);
  const std::uint32_t house = 1 + random.Below(random.Chance(10) ? 99999 : 9999);
  if (house >= 1000 && random.Chance(10)) {
    PutNumber(out, house / 1000);
    out.append(",");
    PutNumber(out, house % 1000, 3);
  } else {
    PutNumber(out, house);
  }
  out.append(" ");
  if (!unmarked && random.Chance(20)) {
    out.append(random.Pick(kDirections));
    out.append(" ");
  }
  out.append(random.Pick(kStreetNames));
  out.append(" ");
  out.append(random.Pick(kStreetTypes));
  if (!unmarked && random.Chance(15)) {
    out.append(random.Chance(50) ? ", Apt " : " Suite ");
    PutNumber(out, 1 + random.Below(400));
  }
  Pad(random, out);
  out.append("\r\n");
}

void CityLine(Random& random, bool unmarked, std::string& out) {
  Pad(random, out);
  out.append(PickFitting(random, kCities, unmarked, FitsCity));
  out.append(random.Pick(kSeparators));
  const State& state = kStates[random.Below(static_cast<std::uint32_t>(std::size(kStates)))];
  const std::uint32_t form = random.Below(20);
  if (form < 12) {
    out.append(state.abbreviation);
  } else if (form < 19) {
    out.append(state.name);
  } else {
    // Upper-case full name: the state look-up ignores case.
    char upper[32];
    std::size_t size = 0;
    for (char c : state.name) {
      upper[size++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    out.append(std::string_view(upper, size));
  }
  out.append(random.Pick(kSeparators));
  PutNumber(out, random.Below(100000), 5);
  if (random.Chance(35)) {
    out.append("-");
    PutNumber(out, random.Below(10000), 4);
  }
  Pad(random, out);
  out.append("\r\n");
}

void TextLine(Random& random, std::string& out, std::string_view text) {
  Pad(random, out);
  out.append(text);
  Pad(random, out);
  out.append("\r\n");
}

}  // namespace

void LabelGenerator::AppendLabel(std::string& out) {
  // Lines per block: mostly 3 and 4, as real lists are; 2 and 5 to 7 mark errors in the record.
  static constexpr std::uint8_t kLineCounts[20] = {2, 3, 3, 3, 3, 3, 3, 3, 4, 4,
                                                   4, 4, 4, 4, 5, 5, 5, 6, 6, 7};
  int lines = kLineCounts[random_.Below(20)];
  if (unmarked_) lines = std::clamp(lines, 3, 4);
  NameLine(random_, unmarked_, out);
  if (lines >= 4) TextLine(random_, out, PickFitting(random_, kCompanies, unmarked_, FitsCompany));
  if (lines >= 5) TextLine(random_, out, random_.Pick(kNotes));
  if (lines >= 6) TextLine(random_, out, random_.Pick(kNotes));
  if (lines >= 7) {
    Pad(random_, out);
    out.append("PO Box ");
    PutNumber(out, 1 + random_.Below(9999));
    out.append("\r\n");
  }
  if (lines >= 3) StreetLine(random_, unmarked_, out);
  CityLine(random_, unmarked_, out);
  // The blank line that ends the block: sometimes blanks only, sometimes more than one.
  const std::uint32_t blank = random_.Below(20);
  if (blank == 0) out.append("    ");
  out.append("\r\n");
  if (blank == 1) out.append("\r\n");
}

std::string MakeLabels(std::size_t count, bool unmarked) {
  LabelGenerator generator(unmarked);
  std::string labels;
  for (std::size_t i = 0; i < count; ++i) generator.AppendLabel(labels);
  return labels;
}

}  // namespace pvx
