#include "bench/label_generator.h"

#include <algorithm>
#include <charconv>

#include "common/contact_record.h"
#include "importer/rules/zip_prefixes.h"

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

constexpr std::string_view kNoteTexts[] = {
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
  if (form == 0 && !unmarked) {
    // "Last, First": the comma goes and the first name is taken as the last; the report tells so.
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

// `zip` moved to the first prefix from its own on that `state` has, so that
// the report has no doubt of it: the same last two digits.
std::uint32_t ZipOfState(std::uint32_t zip, std::string_view state) {
  constexpr std::uint32_t kPrefixes = 1000;
  for (std::uint32_t step = 0; step < kPrefixes; ++step) {
    const std::uint32_t prefix = (zip / 100 + step) % kPrefixes;
    std::string digits;
    PutNumber(digits, prefix, 3);
    const std::string_view codes = StateCodesOfZipPrefix(digits);
    for (std::size_t at = 0; at < codes.size(); at += state.size()) {
      if (codes.substr(at, state.size()) == state) return prefix * 100 + zip % 100;
    }
  }
  return zip;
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
  const std::uint32_t zip = random.Below(100000);
  PutNumber(out, unmarked ? ZipOfState(zip, state.abbreviation) : zip, 5);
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

// Messy labels.

constexpr std::string_view kAttentions[] = {"Attn:", "ATTN", "Attention:", "c/o", "Care of"};
constexpr std::string_view kApartments[] = {"Apt", "Apt.", "Suite", "Unit", "#", "Ste", "APT"};
// Places whose names no state table holds.
constexpr std::string_view kForeignRegions[] = {"Ontario", "Quebec", "British Columbia", "Yukon",
                                                "Bavaria"};

// Writes `text`, words parted by single blanks, as a line typed by hand, and
// its CR LF: blanks in front and behind now and then, a run of blanks or
// (with `tabs`) a tab where a blank stands. With `length` (more than the
// text's size) the line is that many bytes: the text with runs of blanks
// spread over its front, its gaps and its back.
void PutMessyLine(Random& random, std::string& out, std::string_view text, bool tabs,
                  std::size_t length = 0) {
  // The blanks added in front of the text (0), after each of its blanks, and behind it (last).
  std::uint16_t added[64] = {};
  const std::size_t gaps =
      std::min<std::size_t>(std::count(text.begin(), text.end(), ' ') + 2, std::size(added));
  if (length > text.size()) {
    for (std::size_t extra = length - text.size(); extra > 0;) {
      const std::size_t run = std::min<std::size_t>(extra, 1 + random.Below(24));
      added[random.Below(static_cast<std::uint32_t>(gaps))] += static_cast<std::uint16_t>(run);
      extra -= run;
    }
  } else {
    if (random.Chance(25)) added[0] = static_cast<std::uint16_t>(1 + random.Below(8));
    for (std::size_t gap = 1; gap + 1 < gaps; ++gap) {
      if (random.Chance(15)) added[gap] = static_cast<std::uint16_t>(1 + random.Below(5));
    }
    if (random.Chance(15)) added[gaps - 1] = static_cast<std::uint16_t>(1 + random.Below(4));
  }
  out.append(added[0], ' ');
  std::size_t gap = 1;
  for (char c : text) {
    if (c != ' ') {
      out += c;
      continue;
    }
    // Blanks beyond the last gap counted take no more than one each.
    const std::size_t at = std::min(gap++, gaps - 2);
    if (tabs && added[at] == 0 && random.Chance(4)) {
      out += '\t';
    } else {
      out.append(1 + added[at], ' ');
      added[at] = 0;
    }
  }
  out.append(added[gaps - 1], ' ');
  out.append("\r\n");
}

// A line of 65 to 200 bytes now and then; 0 for a line of its own length.
std::size_t LongLineLength(Random& random, std::uint32_t percent) {
  return random.Chance(percent) ? 65 + random.Below(136) : 0;
}

// Appends `word` to `text`, after a blank unless it is the first.
void AddWord(std::string& text, std::string_view word) {
  if (!text.empty()) text += ' ';
  text.append(word);
}

void AddNumber(std::string& text, std::uint32_t value, int digits = 1) {
  if (!text.empty()) text += ' ';
  PutNumber(text, value, digits);
}

// A name that fits LAST_NAME and FIRST_NAME once its blanks are single.
std::string MessyName(Random& random, bool fits) {
  std::string name;
  const std::uint32_t form = random.Below(8);
  const std::string_view last = PickFitting(random, kLastNames, fits, FitsLastName);
  if (form == 0) {
    AddWord(name, last);
    name += ',';
    AddWord(name, random.Pick(kFirstNames));
    return name;
  }
  if (form == 1) AddWord(name, random.Pick(kTitles));
  AddWord(name, random.Pick(kFirstNames));
  if (form == 2) {
    const char initial[] = {static_cast<char>('A' + random.Below(26)), '.', '\0'};
    AddWord(name, initial);
  }
  AddWord(name, last);
  return name;
}

// A company or an attention line, at most `width` bytes when it must fit.
std::string MessyCompany(Random& random, std::size_t width) {
  std::string line;
  if (random.Chance(40)) {
    AddWord(line, random.Pick(kAttentions));
    AddWord(line, random.Pick(kFirstNames));
    AddWord(line, random.Pick(kLastNames));
    if (line.size() <= width) return line;
    line.clear();
  }
  line.append(PickFitting(random, kCompanies, true,
                          [&](std::string_view company) { return company.size() <= width; }));
  return line;
}

// A street of at most `width` bytes, with an apartment behind a comma when it fits.
std::string MessyStreet(Random& random, std::size_t width, bool apartment) {
  std::string street;
  do {
    street.clear();
    AddNumber(street, 1 + random.Below(random.Chance(20) ? 99999 : 999));
    if (random.Chance(20)) AddWord(street, random.Pick(kDirections));
    AddWord(street, random.Pick(kStreetNames));
    AddWord(street, random.Pick(kStreetTypes));
    if (random.Chance(30)) street += '.';
  } while (street.size() > width);
  if (apartment) {
    std::string with = street + ',';
    AddWord(with, random.Pick(kApartments));
    AddNumber(with, 1 + random.Below(999));
    if (with.size() <= width) return with;
  }
  return street;
}

// An apartment line of its own.
std::string MessyApartment(Random& random) {
  std::string line(random.Pick(kApartments));
  AddNumber(line, 1 + random.Below(999));
  if (random.Chance(30)) line += static_cast<char>('A' + random.Below(6));
  return line;
}

// The city line: a city that fits CITY, a state (abbreviated, in full or in
// upper case; a foreign region with `foreign`), and a ZIP code of five or
// nine digits, the nine with or without their dash.
std::string MessyCityLine(Random& random, bool foreign) {
  std::string line(PickFitting(random, kCities, true, FitsCity));
  if (random.Chance(40)) line += ',';
  const State& state = kStates[random.Below(static_cast<std::uint32_t>(std::size(kStates)))];
  const std::uint32_t form = random.Below(20);
  if (foreign) {
    AddWord(line, random.Pick(kForeignRegions));
  } else if (form < 8) {
    AddWord(line, state.abbreviation);
  } else if (form < 17) {
    AddWord(line, state.name);
  } else {
    std::string upper(state.name);
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    AddWord(line, upper);
  }
  if (random.Chance(20)) line += ',';
  const std::uint32_t zip = random.Below(100000);
  const std::uint32_t zip4 = random.Below(10000);
  AddNumber(line, zip, 5);
  const std::uint32_t digits = random.Below(10);
  if (digits < 4) {
    line += '-';
    PutNumber(line, zip4, 4);
  } else if (digits < 7) {
    PutNumber(line, zip4, 4);
  }
  return line;
}

// A text of 65 to 200 bytes of real words, longer than any field it can go into.
std::string LongText(Random& random) {
  const std::size_t length = 65 + random.Below(136);
  std::string text;
  while (text.size() < length) {
    AddWord(text, random.Chance(50) ? random.Pick(kCompanies) : random.Pick(kNoteTexts));
  }
  text.resize(length);
  if (text.back() == ' ') text.back() = '.';
  return text;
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
  if (lines >= 5) TextLine(random_, out, random_.Pick(kNoteTexts));
  if (lines >= 6) TextLine(random_, out, random_.Pick(kNoteTexts));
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

namespace pvx {

std::uint32_t MessyMarkedPercent(std::uint64_t label) {
  constexpr std::uint32_t kHalf = kMessyMarkedCycle / 2;
  const std::uint32_t phase = static_cast<std::uint32_t>(label % kMessyMarkedCycle);
  const std::uint32_t risen = phase < kHalf ? phase : kMessyMarkedCycle - phase;
  return 10 + 80 * risen / kHalf;
}

void MessyLabelGenerator::AppendLabel(std::string& out) {
  Random& random = random_;
  // What makes a label marked: more than four lines, fewer than three, a
  // text longer than its field, a city line without a state; else it fits.
  enum Fault { kFits, kTooManyLines, kTooFewLines, kTextCut, kNoState } fault = kFits;
  if (random.Chance(MessyMarkedPercent(made_++))) {
    fault = static_cast<Fault>(1 + random.Below(4));
  }
  const bool fits = fault != kTextCut;
  // Which line is cut when a text is: the name, the company or the street.
  const std::uint32_t cut = random.Below(3);
  const std::uint32_t long_lines = 12;  // percent of the lines padded to 65 to 200 bytes

  if (fault == kTextCut && cut == 0) {
    std::string name(random.Pick(kFirstNames));
    AddWord(name, random.Chance(50) ? "Fitzgerald-Montgomery" : "Montgomery-Fitzgerald-Smith");
    PutMessyLine(random, out, name, true, LongLineLength(random, long_lines));
  } else {
    PutMessyLine(random, out, MessyName(random, fits), false, LongLineLength(random, long_lines));
  }
  const bool company = fault == kTooManyLines || fault == kTextCut || random.Chance(50);
  if (fault != kTooFewLines && company) {
    const std::string line =
        fault == kTextCut && cut == 1
            ? (random.Chance(50) ? LongText(random)
                                 : std::string(PickFitting(random, kCompanies, true,
                                                           [](std::string_view name) {
                                                             return name.size() > kCompany.width;
                                                           })))
            : MessyCompany(random, kCompany.width);
    PutMessyLine(random, out, line, true, LongLineLength(random, long_lines));
  }
  if (fault == kTooManyLines) {
    const std::uint32_t extra = 1 + random.Below(3);
    if (extra >= 2) PutMessyLine(random, out, MessyCompany(random, kNotes.width), true);
    if (extra >= 3) PutMessyLine(random, out, LongText(random), true);
  }
  if (fault != kTooFewLines) {
    std::string street =
        MessyStreet(random, kStreet.width, fault != kTooManyLines && random.Chance(30));
    if (fault == kTextCut && cut == 2) {
      street += ',';
      AddWord(street, "Building 14, Floor 3, Suite 1200");
    }
    PutMessyLine(random, out, street, true, LongLineLength(random, long_lines));
    if (fault == kTooManyLines) PutMessyLine(random, out, MessyApartment(random), true);
  }
  PutMessyLine(random, out, MessyCityLine(random, fault == kNoState), false,
               LongLineLength(random, long_lines));
  // The blank line that ends the block: sometimes blanks only, up to a long line of them,
  // sometimes more than one.
  const std::uint32_t blank = random.Below(20);
  if (blank == 0) out.append(1 + random.Below(200), ' ');
  out.append("\r\n");
  if (blank == 1) out.append("\r\n");
}

std::string MakeMessyLabels(std::size_t count) {
  MessyLabelGenerator generator;
  std::string labels;
  for (std::size_t i = 0; i < count; ++i) generator.AppendLabel(labels);
  return labels;
}

}  // namespace pvx
