// make_labels: writes a label text file of N labels for the benchmark.
//
//   make_labels N FILE
//
// The labels are made from fixed word lists by a fixed-seed generator of its own, so the same N
// gives the same bytes on every machine and with every compiler. Each label is a block of 2 to 7
// lines (name, then company, notes and street lines, last the city line) followed by a blank line;
// lines end in CR LF. The city line names the state by its abbreviation or by its full name (also
// two-word names such as New York), ends in a ZIP code or a ZIP+4, and is written with commas and
// extra blanks in several ways, as hand-typed lists are. Exit status 0 on success, 1 on a usage
// error or a failed write.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// splitmix64: tiny, fast and defined by integer arithmetic alone, hence the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // A number from 0 to n - 1.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }

  // True in `percent` cases out of 100.
  bool Chance(uint32_t percent) { return Below(100) < percent; }

  template <size_t kSize>
  std::string_view Pick(const std::string_view (&list)[kSize]) {
    return list[Below(kSize)];
  }

 private:
  uint64_t state_;
};

// Collects the file in a fixed buffer and writes it out in large pieces.
class Output {
 public:
  explicit Output(std::FILE* file) : file_(file) {}

  void Put(std::string_view text) {
    if (size_ + text.size() > sizeof(buffer_)) Flush();
    std::memcpy(buffer_ + size_, text.data(), text.size());
    size_ += text.size();
  }

  // `value` in decimal, at least `digits` digits with leading zeros.
  void Number(uint32_t value, int digits = 1) {
    char text[16];
    char* end = std::to_chars(text, text + sizeof(text), value).ptr;
    for (int width = static_cast<int>(end - text); width < digits; ++width) Put("0");
    Put(std::string_view(text, static_cast<size_t>(end - text)));
  }

  void LineEnd() { Put("\r\n"); }

  // Writes what is left; false when any write failed.
  bool Finish() {
    Flush();
    return ok_ && std::fflush(file_) == 0;
  }

 private:
  void Flush() {
    if (size_ > 0 && std::fwrite(buffer_, 1, size_, file_) != size_) ok_ = false;
    size_ = 0;
  }

  std::FILE* file_;
  char buffer_[1 << 20];
  size_t size_ = 0;
  bool ok_ = true;
};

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

// A line start or end with extra blanks now and then; the reader trims them.
void Pad(Random& random, Output& out) {
  if (random.Chance(5)) out.Put(random.Chance(50) ? " " : "   ");
}

void NameLine(Random& random, Output& out) {
  Pad(random, out);
  const uint32_t form = random.Below(10);
  if (form == 0) {
    // "Last, First": the comma goes and the first name is taken as the last.
    out.Put(random.Pick(kLastNames));
    out.Put(", ");
    out.Put(random.Pick(kFirstNames));
  } else {
    if (form == 1) {
      out.Put(random.Pick(kTitles));
      out.Put(" ");
    }
    out.Put(random.Pick(kFirstNames));
    out.Put(form == 2 ? "  " : " ");
    if (form == 3) {
      const char initial[] = {static_cast<char>('A' + random.Below(26)), '.', ' ', '\0'};
      out.Put(initial);
    }
    out.Put(random.Pick(kLastNames));
  }
  Pad(random, out);
  out.LineEnd();
}

void StreetLine(Random& random, Output& out) {
  Pad(random, out);
  const uint32_t house = 1 + random.Below(random.Chance(10) ? 99999 : 9999);
  if (house >= 1000 && random.Chance(10)) {
    out.Number(house / 1000);
    out.Put(",");
    out.Number(house % 1000, 3);
  } else {
    out.Number(house);
  }
  out.Put(" ");
  if (random.Chance(20)) {
    out.Put(random.Pick(kDirections));
    out.Put(" ");
  }
  out.Put(random.Pick(kStreetNames));
  out.Put(" ");
  out.Put(random.Pick(kStreetTypes));
  if (random.Chance(15)) {
    out.Put(random.Chance(50) ? ", Apt " : " Suite ");
    out.Number(1 + random.Below(400));
  }
  Pad(random, out);
  out.LineEnd();
}

void CityLine(Random& random, Output& out) {
  Pad(random, out);
  out.Put(random.Pick(kCities));
  out.Put(random.Pick(kSeparators));
  const State& state = kStates[random.Below(sizeof(kStates) / sizeof(kStates[0]))];
  const uint32_t form = random.Below(20);
  if (form < 12) {
    out.Put(state.abbreviation);
  } else if (form < 19) {
    out.Put(state.name);
  } else {
    // Upper-case full name: the state look-up ignores case.
    char upper[32];
    size_t size = 0;
    for (char c : state.name) {
      upper[size++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    out.Put(std::string_view(upper, size));
  }
  out.Put(random.Pick(kSeparators));
  out.Number(random.Below(100000), 5);
  if (random.Chance(35)) {
    out.Put("-");
    out.Number(random.Below(10000), 4);
  }
  Pad(random, out);
  out.LineEnd();
}

void TextLine(Random& random, Output& out, std::string_view text) {
  Pad(random, out);
  out.Put(text);
  Pad(random, out);
  out.LineEnd();
}

// One label block and the blank line (or lines) after it.
void Label(Random& random, Output& out) {
  // Lines per block: mostly 3 and 4, as real lists are; 2 and 5 to 7 mark errors in the record.
  static constexpr uint8_t kLineCounts[20] = {2, 3, 3, 3, 3, 3, 3, 3, 4, 4,
                                              4, 4, 4, 4, 5, 5, 5, 6, 6, 7};
  const int lines = kLineCounts[random.Below(20)];
  NameLine(random, out);
  if (lines >= 4) TextLine(random, out, random.Pick(kCompanies));
  if (lines >= 5) TextLine(random, out, random.Pick(kNotes));
  if (lines >= 6) TextLine(random, out, random.Pick(kNotes));
  if (lines >= 7) {
    Pad(random, out);
    out.Put("PO Box ");
    out.Number(1 + random.Below(9999));
    out.LineEnd();
  }
  if (lines >= 3) StreetLine(random, out);
  CityLine(random, out);
  // The blank line that ends the block: sometimes blanks only, sometimes more than one.
  const uint32_t blank = random.Below(20);
  if (blank == 0) out.Put("    ");
  out.LineEnd();
  if (blank == 1) out.LineEnd();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_labels N FILE\n");
    return 1;
  }
  char* end = nullptr;
  const unsigned long long count = std::strtoull(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "make_labels: N must be a number: %s\n", argv[1]);
    return 1;
  }
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  static Output out(file);
  Random random(20240601);
  for (unsigned long long i = 0; i < count; ++i) Label(random, out);
  const bool written = out.Finish();
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "make_labels: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
