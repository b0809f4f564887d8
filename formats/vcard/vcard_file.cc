#include "formats/vcard/vcard_file.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>

#include "formats/contact_text.h"
#include "formats/vcard/record_uid.h"

namespace pvx {
namespace {

// The octets of the UTF-8 character that begins with `lead`.
std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 4;
}

// The ASCII octets that `text` begins with that need no escape.
std::size_t PlainOctets(std::string_view text) {
  std::size_t plain = 0;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\\' || c == ',' || c == ';' || c == '\r' ||
        c == '\n') {
      break;
    }
    ++plain;
  }
  return plain;
}

// The lines of the cards, folded as they are written to `Out` (a
// BufferedWriter, or a chunk's string).
template <typename Out>
class CardLines {
 public:
  explicit CardLines(Out& writer) : writer_(writer) {}

  // Writes ASCII octets as they are, each a character of its own: property
  // names, separators and the runs of text that need no escape. As many as
  // fit go on the line at once.
  void Raw(std::string_view octets) {
    while (!octets.empty()) {
      if (octets_ == kVcardLineOctets) Fold();
      const std::size_t fits = std::min(octets.size(), kVcardLineOctets - octets_);
      AppendText(writer_, octets.substr(0, fits));
      octets_ += fits;
      octets.remove_prefix(fits);
    }
  }
  // Writes text, escaped; its only control characters are tabs and line
  // breaks, as ContactText gives them.
  void Text(std::string_view text);
  void End() {
    AppendText(writer_, "\r\n");
    octets_ = 0;
  }
  void Line(std::string_view octets) {
    Raw(octets);
    End();
  }

 private:
  // Writes one character or escape, on a new line when it would not fit.
  void Put(std::string_view unit) {
    if (octets_ + unit.size() > kVcardLineOctets) Fold();
    AppendText(writer_, unit);
    octets_ += unit.size();
  }
  void Fold() {
    AppendText(writer_, "\r\n ");
    octets_ = 1;
  }

  Out& writer_;
  std::size_t octets_ = 0;  // on the line so far
};

template <typename Out>
void CardLines<Out>::Text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t plain = PlainOctets(text.substr(i)); plain > 0) {
      Raw(text.substr(i, plain));
      i += plain;
      continue;
    }
    const char c = text[i];
    if (c == '\\' || c == ',' || c == ';') {
      const char escape[] = {'\\', c};
      Put({escape, 2});
      ++i;
    } else if (c == '\r' || c == '\n') {
      Put("\\n");
      // CR LF is one line break.
      i += c == '\r' && text.substr(i + 1).starts_with('\n') ? 2 : 1;
    } else {
      const std::size_t length = Utf8Length(static_cast<unsigned char>(c));
      Put(text.substr(i, length));
      i += length;
    }
  }
}

// A property of one field, left out when the field is blank.
template <typename Lines>
void WriteProperty(Lines& lines, ContactText& text, std::string_view name, ColumnIndex field) {
  if (text.IsBlank(field)) return;
  lines.Raw(name);
  lines.Text(text.Text(field));
  lines.End();
}

// The name as written, first name first; never empty.
template <typename Lines>
void WriteFormattedName(Lines& lines, ContactText& text, std::uint64_t number) {
  lines.Raw("FN:");
  const bool has_first = !text.IsBlank(kOutFirstName);
  const bool has_last = !text.IsBlank(kOutLastName);
  if (has_first || has_last) {
    lines.Text(text.Text(kOutFirstName));
    if (has_first && has_last) lines.Text(" ");
    lines.Text(text.Text(kOutLastName));
  } else if (!text.IsBlank(kOutCompany)) {
    lines.Text(text.Text(kOutCompany));
  } else {
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    lines.Text("Record ");
    lines.Text(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  lines.End();
}

// The postal code is the ZIP code, then a dash and the ZIP+4 when there is
// one: "-4307" without a ZIP code, so that the ZIP+4 is told from a ZIP code.
// Where either holds a dash of its own, the ZIP code is filled out with
// blanks to its width and the dash follows it always ("1-2  -"), so that
// the dash between them is the one behind the ZIP code's width.
template <typename Lines>
void WriteAddress(Lines& lines, ContactText& text) {
  constexpr ColumnIndex kAddress[] = {kOutStreet, kOutCity, kOutState, kOutZipCode, kOutZip4};
  if (std::ranges::all_of(kAddress, [&](ColumnIndex f) { return text.IsBlank(f); })) return;
  lines.Raw("ADR:;;");
  lines.Text(text.Text(kOutStreet));
  lines.Raw(";");
  lines.Text(text.Text(kOutCity));
  lines.Raw(";");
  lines.Text(text.Text(kOutState));
  lines.Raw(";");
  std::string zip_code(text.Text(kOutZipCode));
  const bool dash_inside = zip_code.find('-') != std::string::npos ||
                           text.Text(kOutZip4).find('-') != std::string_view::npos;
  if (dash_inside) {
    // Its letters, each one byte of the record: the UTF-8 bytes that begin one.
    const auto letters = std::ranges::count_if(
        zip_code, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    zip_code.append(kZipCode.width - static_cast<std::size_t>(letters), ' ');
  }
  lines.Text(zip_code);
  if (dash_inside || !text.IsBlank(kOutZip4)) lines.Raw("-");
  lines.Text(text.Text(kOutZip4));
  lines.Raw(";");
  lines.End();
}

template <typename Lines>
void WriteCard(Lines& lines, ContactText& text, ContactRecordBytes record, std::uint64_t number) {
  lines.Line("BEGIN:VCARD");
  lines.Line("VERSION:3.0");
  lines.Raw("N:");
  lines.Text(text.Text(kOutLastName));
  lines.Raw(";");
  lines.Text(text.Text(kOutFirstName));
  lines.Raw(";;;");
  lines.End();
  WriteFormattedName(lines, text, number);
  WriteProperty(lines, text, "ORG:", kOutCompany);
  WriteProperty(lines, text, "NOTE:", kOutNotes);
  WriteAddress(lines, text);
  WriteProperty(lines, text, "TEL:", kOutPhone);
  WriteProperty(lines, text, "CATEGORIES:", kOutMailList);
  lines.Raw("UID:urn:uuid:");
  const UuidChars uid = ContactUidChars(record, number);
  lines.Line({uid.data(), uid.size()});
  lines.Line("END:VCARD");
}

class CardText final : public RecordText {
 public:
  using RecordText::RecordText;
  void Append(ContactRecordBytes record, std::uint64_t number, ChunkText& out) override {
    text_.Load(record);
    CardLines lines(out);
    WriteCard(lines, text_, record, number);
  }
};

}  // namespace

ConvertResult ConvertVcards(InputFile& in, OutputFile& out, std::uint32_t count, int code_page,
                            ProgressRow& progress, RecordsEnd end) {
  ContactText text(code_page);
  if (text.error() != 0) return {ConvertStatus::kWriteFailed, text.error()};
  BufferedWriter writer(out, kConvertBufferSize);
  CardLines lines(writer);
  return ConvertEachRecord(in, writer, count, progress, end,
                           [&](ContactRecordBytes record, std::uint64_t number) {
                             text.Load(record);
                             WriteCard(lines, text, record, number);
                           });
}

ConvertResult ConvertVcardsInChunks(InputFile& in, OutputFile& out, std::uint32_t count,
                                    int code_page, ProgressRow& progress, RecordsEnd end,
                                    const TextOptions& options) {
  if (options.workers == 0) return ConvertVcards(in, out, count, code_page, progress, end);
  return ConvertTextInChunks(in, out, count, progress, end, options, "",
                             [&] { return std::make_unique<CardText>(code_page); });
}

}  // namespace pvx
