#include "formats/vcard/vcard_chunks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "formats/vcard/vcard_line_scan.h"
#include "formats/vcard/vcard_properties.h"

namespace pvx {
namespace {

// The bytes read at a time, and the most a chunk holds beside its cards: a
// card longer than that ends the chunks.
constexpr std::size_t kReadSize = 256 * 1024;
constexpr std::size_t kMostChunkBytes = 1 << 20;
// A property this long may be cut where its reader keeps no more: past it
// the cutter is unsure where the value ends.
constexpr std::size_t kLongestSureProperty = kLongestVcardProperty / 2;

bool IsFoldBlank(char c) { return c == ' ' || c == '\t'; }

bool EqualsCaseBlind(std::string_view text, std::string_view capitals) {
  return text.size() == capitals.size() && std::ranges::equal(text, capitals, [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
         });
}

// Whether `line` is "WORD:VCARD" in any case, blanks behind it.
bool IsCardLine(std::string_view line, std::string_view word) {
  const std::size_t end = line.find_last_not_of(" \t") + 1;
  return end == word.size() + 6 && EqualsCaseBlind(line.substr(0, word.size()), word) &&
         EqualsCaseBlind(line.substr(word.size(), 6), ":VCARD");
}

// Whether `head` names QUOTED-PRINTABLE somewhere, in any case.
bool MentionsQuotedPrintable(std::string_view head) {
  constexpr std::string_view kWord = "QUOTED-PRINTABLE";
  for (std::size_t at = 0; at + kWord.size() <= head.size(); ++at) {
    if ((head[at] | 0x20) == 'q' && EqualsCaseBlind(head.substr(at, kWord.size()), kWord)) {
      return true;
    }
  }
  return false;
}

// Where the first ':' outside double quotes is in `line`; its size without one.
std::size_t ColonOutsideQuotes(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) return i;
  }
  return line.size();
}

// `head` then a failed read (when `error` is not 0), then `rest` unless it ended.
class RestInput : public InputFile {
 public:
  RestInput(std::string head, int error, InputFile* rest)
      : head_(std::move(head)), error_(error), rest_(rest) {}
  ReadResult Read(std::span<std::uint8_t> buffer) override {
    if (given_ < head_.size()) {
      const std::size_t count = std::min(buffer.size(), head_.size() - given_);
      std::memcpy(buffer.data(), head_.data() + given_, count);
      given_ += count;
      return {count, 0};
    }
    if (error_ != 0) return {0, error_};
    return rest_ == nullptr ? ReadResult{} : rest_->Read(buffer);
  }

 private:
  std::string head_;
  std::size_t given_ = 0;
  int error_;
  InputFile* rest_;
};

}  // namespace

VcardLineState::Line VcardLineState::Take(std::string_view line) {
  if (line == "END:VCARD" && depth_ > 0 && !(quoted_printable_ && ends_with_equals_)) {
    // What TakeProperty() makes of it, at once: the line ends most cards.
    --depth_;
    fold_unsure_ = true;
    quoted_printable_ = false;
    ends_with_equals_ = false;
    return Line::kGoesOn;
  }
  if (line.size() > kLongestSureProperty) return Line::kUnsure;
  if (depth_ == 0) {
    if (line.empty()) return Line::kGoesOn;
    // Most cards begin with the line as pvxout writes it: no need to look further.
    if (line != "BEGIN:VCARD" && !IsCardLine(line, "BEGIN")) return Line::kUnsure;
    depth_ = 1;
    fold_unsure_ = true;
    quoted_printable_ = false;
    ends_with_equals_ = false;
    return Line::kCardBegins;
  }
  if (!line.empty() && IsFoldBlank(line.front())) {
    if (fold_unsure_) return Line::kUnsure;
    if (line.size() > 1) ends_with_equals_ = line.back() == '=';
    property_bytes_ += line.size() - 1;
  } else if (quoted_printable_ && ends_with_equals_) {
    // A soft line break: the line goes on the value, whatever it holds.
    if (line.empty()) return Line::kUnsure;
    ends_with_equals_ = line.back() == '=';
    property_bytes_ += line.size();
  } else if (line.empty()) {
    // Passed over; a folded line behind it would begin a property.
    fold_unsure_ = true;
    quoted_printable_ = false;
    return Line::kGoesOn;
  } else {
    return TakeProperty(line);
  }
  return property_bytes_ > kLongestSureProperty ? Line::kUnsure : Line::kGoesOn;
}

VcardLineState::Line VcardLineState::TakeProperty(std::string_view line) {
  // One pass up to the value: most lines name neither BEGIN nor END nor
  // QUOTED-PRINTABLE, nor have a group or a quote before their colon.
  std::size_t colon = 0;
  bool dot = false;
  bool q = false;
  for (; colon < line.size() && line[colon] != ':' && line[colon] != '"'; ++colon) {
    dot = dot || line[colon] == '.';
    q = q || (line[colon] | 0x20) == 'q';
  }
  if (colon < line.size() && line[colon] == '"') {
    // Read the slow way, as the property reader does.
    colon = ColonOutsideQuotes(line);
    dot = true;
    q = true;
  }
  const char first = static_cast<char>(line.front() | 0x20);
  if (dot || first == 'b' || first == 'e') {
    const std::size_t name_end = std::min(line.find_first_of(";:\""), line.size());
    if (name_end < line.size() && line[name_end] == '"') return Line::kUnsure;
    std::string_view name = line.substr(0, name_end);
    name.remove_prefix(std::min(name.rfind('.') + 1, name.size()));
    const bool begins = EqualsCaseBlind(name, "BEGIN");
    if (begins || EqualsCaseBlind(name, "END")) {
      if (!IsCardLine(line, begins ? "BEGIN" : "END")) return Line::kUnsure;
      depth_ = begins ? depth_ + 1 : depth_ - 1;
      fold_unsure_ = true;
      quoted_printable_ = false;
      ends_with_equals_ = false;
      return Line::kGoesOn;
    }
  }
  fold_unsure_ = false;
  const std::string_view head = line.substr(0, colon);
  const std::size_t semicolon = std::min(head.find(';'), head.size());
  quoted_printable_ =
      q && MentionsQuotedPrintable(head) &&
      ParseVcardParameters(head.substr(std::min(semicolon + 1, head.size()))).quoted_printable;
  ends_with_equals_ = colon + 1 < line.size() && line.back() == '=';
  property_bytes_ = line.size();
  return Line::kGoesOn;
}

VcardCardCutter::VcardCardCutter(InputFile& in) : in_(in), buffer_(kReadSize) {}

bool VcardCardCutter::Refill(std::vector<std::uint8_t>& bytes) {
  if (ended_ || error_ != 0) return false;
  Flush(bytes);
  std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(taken_),
            buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
  scanned_ -= taken_;
  whole_ -= taken_;
  end_ -= taken_;
  taken_ = 0;
  if (end_ == buffer_.size()) {
    if (buffer_.size() >= kMostChunkBytes) return false;
    buffer_.resize(buffer_.size() * 2);
  }
  const ReadResult read = in_.Read(std::span(buffer_).subspan(end_));
  if (read.error != 0) {
    error_ = read.error;
    return false;
  }
  if (read.count == 0) ended_ = true;
  end_ += read.count;
  return read.count > 0;
}

void VcardCardCutter::MarkWhole(std::size_t end) {
  whole_ = end;
  lines_whole_ += lines_scanned_;
  lines_scanned_ = 0;
  cards_scanned_ = 0;
}

void VcardCardCutter::Flush(std::vector<std::uint8_t>& bytes) {
  // Room grown by doubling, as card by card: a chunk's room then stays the
  // same from chunk to chunk, not made anew for each a little longer.
  if (const std::size_t needed = bytes.size() + (whole_ - taken_); needed > bytes.capacity()) {
    bytes.reserve(std::max(needed, 2 * bytes.capacity()));
  }
  bytes.insert(bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(taken_),
               buffer_.begin() + static_cast<std::ptrdiff_t>(whole_));
  taken_ = whole_;
  lines_ += lines_whole_;
  lines_whole_ = 0;
}

bool VcardCardCutter::TakeCards(std::vector<std::uint8_t>& bytes, std::size_t cards) {
  std::size_t taken_cards = 0;
  for (;;) {
    if (state_.passes_plain_lines()) {
      scanned_ = SkipPlainCardLines(std::span(buffer_.data(), end_), scanned_, kLongestSureProperty,
                                    lines_scanned_);
    }
    const auto* start = buffer_.data() + scanned_;
    const auto* newline =
        static_cast<const std::uint8_t*>(std::memchr(start, '\n', end_ - scanned_));
    if (newline == nullptr) {
      if (Refill(bytes)) continue;
      // The cards before the end of the input are whole.
      if (ended_ && scanned_ == end_ && state_.outside_cards()) MarkWhole(end_);
      Flush(bytes);
      return false;
    }
    std::string_view line(reinterpret_cast<const char*>(start),
                          static_cast<std::size_t>(newline - start));
    if (line.ends_with('\r')) line.remove_suffix(1);
    const VcardLineState::Line verdict = state_.Take(line);
    if (verdict == VcardLineState::Line::kUnsure) {
      Flush(bytes);
      return false;
    }
    if (verdict == VcardLineState::Line::kCardBegins) {
      taken_cards += cards_scanned_;
      MarkWhole(scanned_);
      if (taken_cards >= cards || bytes.size() + (whole_ - taken_) >= kMostChunkBytes) {
        // This card begins the next chunk.
        Flush(bytes);
        state_ = VcardLineState();
        return true;
      }
      cards_scanned_ = 1;
    }
    scanned_ = static_cast<std::size_t>(newline - buffer_.data()) + 1;
    ++lines_scanned_;
  }
}

std::unique_ptr<InputFile> VcardCardCutter::Rest() {
  std::string head(buffer_.begin() + static_cast<std::ptrdiff_t>(taken_),
                   buffer_.begin() + static_cast<std::ptrdiff_t>(end_));
  return std::make_unique<RestInput>(std::move(head), error_, ended_ ? nullptr : &in_);
}

}  // namespace pvx
