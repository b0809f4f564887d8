/*
 * Finds which archive part holds the wanted sheet and loads the shared strings its cells name by
 * number. FindSheet() parses the workbook part and its relationships into two lists, then joins
 * them by relationship id to get part names. The strings go the same way through ParseWholePart(),
 * with a handler that gathers each string in UTF-8, converts it and appends it to one long text
 * with end offsets. FindSheet() comes first, since it supplies the part name that
 * SharedStrings::Load() needs.
 */
#include "formats/xlsx/workbook_reading.h"

#include <algorithm>
#include <span>

#include "formats/xlsx/sheet_cells.h"
#include "formats/xlsx/zip_part_reader.h"

namespace pvx {
namespace {

constexpr std::string_view kWorkbookPart = "xl/workbook.xml";
constexpr std::string_view kWorkbookRelationships = "xl/_rels/workbook.xml.rels";
// The most sheets named when the one asked for is not there.
constexpr std::size_t kMostSheetsNamed = 20;

struct SheetEntry {
  std::string name;
  std::string relationship;
};

// The sheets of the workbook part, in the order of their tabs.
class SheetsHandler : public XmlHandler {
 public:
  void Start(std::string_view name, const char** attributes) override {
    if (name != "sheet") return;
    const char* sheet = Attribute(attributes, "name");
    const char* id = Attribute(attributes, "id");
    // A missing attribute becomes empty text instead of dropping the sheet, so the list keeps the
    // order and number of the workbook's sheets.
    sheets.push_back({sheet ? sheet : "", id ? id : ""});
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}
  std::vector<SheetEntry> sheets;
};

struct Relationship {
  std::string id, type, target;
};

class RelationshipsHandler : public XmlHandler {
 public:
  void Start(std::string_view name, const char** attributes) override {
    if (name != "Relationship") return;
    const char* external = Attribute(attributes, "TargetMode");
    // An external target lies outside the archive, so it cannot name a part.
    if (external != nullptr && std::string_view(external) == "External") return;
    const char* id = Attribute(attributes, "Id");
    const char* type = Attribute(attributes, "Type");
    const char* target = Attribute(attributes, "Target");
    if (id && type && target) relationships.push_back({id, type, target});
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}
  std::vector<Relationship> relationships;
};

// The part a target of the workbook's relationships names: from the
// archive's root when it begins with "/", else from the workbook's folder.
std::string PartOfTarget(std::string_view target) {
  // Resolved step by step: "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", "/xl/a.xml"
  // gives "xl/a.xml", and "../b/a.xml" becomes "xl/../b/a.xml" and then "b/a.xml".
  std::string path = target.starts_with('/') ? "" : "xl/";
  std::vector<std::string> folders;
  std::string_view rest = target.starts_with('/') ? target.substr(1) : target;
  std::string whole = path + std::string(rest);
  for (std::size_t at = 0; at <= whole.size();) {
    const std::size_t slash = std::min(whole.find('/', at), whole.size());
    const std::string step = whole.substr(at, slash - at);
    if (step == "..") {
      // A ".." above the archive's root is ignored.
      if (!folders.empty()) folders.pop_back();
    } else if (step != "." && !step.empty()) {
      folders.push_back(step);
    }
    // Without a further slash, `slash` is the text's size, so `at` passes the end and the loop
    // stops.
    at = slash + 1;
  }
  std::string part;
  for (const std::string& step : folders) part += (part.empty() ? "" : "/") + step;
  return part;
}

// Relationship types are compared by their ends because the URI before the last word differs
// between the transitional and the strict form of the format.
bool EndsWith(std::string_view text, std::string_view end) { return text.ends_with(end); }

std::string SheetNames(const std::vector<SheetEntry>& sheets) {
  std::string names;
  for (std::size_t i = 0; i < sheets.size() && i < kMostSheetsNamed; ++i) {
    names += (i == 0 ? "" : ", ") + sheets[i].name;
  }
  return sheets.size() > kMostSheetsNamed ? names + ", ..." : names;
}

// The shared strings: the text of each <si>, its runs joined, its phonetic runs left out.
class SharedStringsHandler : public XmlHandler {
 public:
  SharedStringsHandler(SharedStrings& strings, Utf8LabelConverter& converter)
      : strings_(strings), converter_(converter) {}

  void Start(std::string_view name, const char**) override {
    if (name == "si") {
      string_.clear();
    } else if (name == "rPh") {
      // A count rather than a flag, so that text is taken up again only when the outermost
      // phonetic run has closed.
      ++phonetic_;
    } else if (name == "t" && phonetic_ == 0) {
      in_text_ = true;
      text_.clear();
    }
  }
  void End(std::string_view name) override {
    if (name == "rPh") {
      --phonetic_;
    } else if (name == "t" && in_text_) {
      in_text_ = false;
      // Decoded run by run, before joining, so the end of one run and the start of the next are
      // not read together as one escape.
      DecodeExcelEscapes(text_);
      string_ += text_;
    } else if (name == "si") {
      ConvertUtf8Text(string_, converter_);
      // Empty strings are added too: cells name strings by position, and leaving one out would
      // shift all that follow.
      strings_.Add(string_);
      if (strings_.bytes() > SharedStrings::kMostBytes) TooMany();
    }
  }
  void Text(std::string_view text) override {
    if (!in_text_) return;
    text_ += text;
    // Checked as the text comes in, so that one huge string is stopped before its end tag is
    // reached.
    if (strings_.bytes() + string_.size() + text_.size() > SharedStrings::kMostBytes) TooMany();
  }

 private:
  void TooMany() {
    Fail("the shared strings hold more than 64 MiB of text, more than is read");
    in_text_ = false;
  }

  SharedStrings& strings_;
  Utf8LabelConverter& converter_;
  int phonetic_ = 0;
  bool in_text_ = false;
  std::string text_;    // of the <t> open
  std::string string_;  // of the <si> open
};

}  // namespace

bool ParseWholePart(const WorkbookArchive& archive, std::string_view name, XmlHandler& handler,
                    ReadFailure& failure) {
  const ZipEntry* entry = archive.directory.Find(name);
  if (entry == nullptr) {
    failure.malformed = "no workbook: it has no part " + std::string(name);
    return false;
  }
  ZipPartReader part(archive.files, archive.file, archive.directory.file_size, *entry);
  XmlPartReader reader(part, name, handler);
  XmlPartReader::Status status;
  // A pause is not the end of the part, so the parse is resumed until it reports something else.
  while ((status = reader.Run()) == XmlPartReader::Status::kPaused) {
  }
  // Copied on success too, so that what an earlier call left in `failure` is replaced.
  failure.error = reader.error();
  failure.malformed = reader.malformed();
  return status == XmlPartReader::Status::kEnded;
}

bool FindSheet(const WorkbookArchive& archive, std::string_view wanted, SheetChoice& choice,
               ReadFailure& failure) {
  SheetsHandler sheets;
  RelationshipsHandler relationships;
  if (!ParseWholePart(archive, kWorkbookPart, sheets, failure) ||
      !ParseWholePart(archive, kWorkbookRelationships, relationships, failure)) {
    return false;
  }
  // With `wanted` empty the first entry matches at once; of two sheets with the same name the
  // first is taken.
  const auto sheet = std::ranges::find_if(
      sheets.sheets, [&](const SheetEntry& s) { return wanted.empty() || s.name == wanted; });
  if (sheet == sheets.sheets.end()) {
    choice.not_found = !wanted.empty();
    failure.malformed = wanted.empty()
                            ? "the workbook holds no sheet"
                            : "the workbook holds no sheet named " + std::string(wanted) +
                                  "; its sheets are " + SheetNames(sheets.sheets);
    return false;
  }
  choice.name = sheet->name;
  // The loop runs on after the sheet's part is found, because the shared strings' relationship may
  // stand on either side of it.
  for (const Relationship& r : relationships.relationships) {
    if (r.id == sheet->relationship) {
      if (!EndsWith(r.type, "/worksheet")) {
        failure.malformed = "the sheet " + sheet->name + " is a chart, not a worksheet";
        return false;
      }
      choice.part = PartOfTarget(r.target);
    }
    if (EndsWith(r.type, "/sharedStrings")) choice.shared_strings_part = PartOfTarget(r.target);
  }
  if (choice.part.empty()) {
    failure.malformed = "the workbook does not say which part holds the sheet " + sheet->name;
    return false;
  }
  return true;
}

void ConvertUtf8Text(std::string& text, Utf8LabelConverter& converter) {
  std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
  // The result is written over the source, so it cannot be longer; resizing cuts off what is left
  // of the UTF-8 bytes.
  text.resize(converter.Convert(bytes, /*at_end=*/true).written);
}

bool SharedStrings::Load(const WorkbookArchive& archive, std::string_view name,
                         Utf8LabelConverter& converter, ReadFailure& failure) {
  // Strings are appended to those already held, so a second load into the same object would number
  // its strings after the first's. Those added before a failure stay.
  SharedStringsHandler handler(*this, converter);
  return ParseWholePart(archive, name, handler, failure);
}

std::optional<std::string_view> SharedStrings::Get(std::size_t index) const {
  if (index >= ends_.size()) return std::nullopt;
  // A string begins where the one before it ends. After adding "ab", "" and "cde", `ends_` is 2,
  // 2, 5: index 1 gives an empty string, index 2 gives "cde" and index 3 gives nullopt.
  const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(text_).substr(begin, ends_[index] - begin);
}

void SharedStrings::Add(std::string_view text) {
  // Growing the text may move it, so views that Get() returned earlier must not be used after an
  // Add().
  text_ += text;
  // The offset fits 32 bits as long as the text stays near kMostBytes; SharedStringsHandler checks
  // that, not this method.
  ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

}  // namespace pvx
