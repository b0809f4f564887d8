#include "formats/vcard/vcard_properties.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace pvx {
namespace {

constexpr std::size_t kReadSize = 64 * 1024;

char Capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Capitals(std::string_view text) {
  std::string capitals(text);
  std::ranges::transform(capitals, capitals.begin(), Capital);
  return capitals;
}

bool IsFoldBlank(char c) { return c == ' ' || c == '\t'; }

// `text` without the double quotes around it, if it has them.
std::string_view Unquoted(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// Where the first `separator` outside double quotes is in `text`; npos without one.
std::size_t FindOutsideQuotes(std::string_view text, char separator) {
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == separator && !quoted) return i;
  }
  return std::string_view::npos;
}

// Takes one parameter, "KEY=VALUE" or a bare VALUE, into `parameters`.
void TakeParameter(std::string_view parameter, VcardParameters& parameters) {
  const std::size_t equals = parameter.find('=');
  const std::string key = Capitals(parameter.substr(0, equals));
  if (equals == std::string_view::npos) {
    // 2.1 gives a type or an encoding without its key.
    if (key == "QUOTED-PRINTABLE") parameters.quoted_printable = true;
    if (key == "PREF") parameters.preference = std::min(parameters.preference, 1);
    return;
  }
  const std::string_view value = Unquoted(parameter.substr(equals + 1));
  if (key == "ENCODING") {
    parameters.quoted_printable = Capitals(value) == "QUOTED-PRINTABLE";
  } else if (key == "CHARSET") {
    parameters.charset = Capitals(value);
  } else if (key == "PREF") {
    int rank = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), rank);
    if (error == std::errc() && end == value.data() + value.size() && rank > 0) {
      parameters.preference = std::min(parameters.preference, rank);
    }
  } else if (key == "TYPE") {
    for (std::string_view rest = value; !rest.empty();) {
      const std::size_t comma = std::min(rest.find(','), rest.size());
      if (Capitals(rest.substr(0, comma)) == "PREF") {
        parameters.preference = std::min(parameters.preference, 1);
      }
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
  }
}

}  // namespace

VcardParameters ParseVcardParameters(std::string_view text) {
  VcardParameters parameters;
  while (!text.empty()) {
    const std::size_t semicolon = std::min(FindOutsideQuotes(text, ';'), text.size());
    TakeParameter(text.substr(0, semicolon), parameters);
    text.remove_prefix(std::min(semicolon + 1, text.size()));
  }
  return parameters;
}

VcardPropertyReader::VcardPropertyReader(InputFile& in, std::uint64_t lines_before)
    : in_(in), buffer_(kReadSize), line_number_(lines_before) {}

void VcardPropertyReader::Restart(std::uint64_t lines_before) {
  begin_ = 0;
  end_ = 0;
  ended_ = false;
  error_ = 0;
  pending_ = {};
  gathered_.clear();
  pending_cut_ = false;
  has_pending_ = false;
  line_number_ = lines_before;
}

bool VcardPropertyReader::Fill() {
  if (ended_ || error_ != 0) return false;
  const ReadResult read = in_.Read(buffer_);
  if (read.error != 0) error_ = read.error;
  if (read.count == 0) ended_ = true;
  begin_ = 0;
  end_ = read.error != 0 ? 0 : read.count;
  return end_ > 0;
}

bool VcardPropertyReader::ReadLine() {
  gathered_.clear();
  pending_cut_ = false;
  bool any = false;
  bool whole = false;  // the line stands whole in the buffer: no copy of it
  while (begin_ < end_ || Fill()) {
    any = true;
    const std::uint8_t* start = buffer_.data() + begin_;
    const auto* newline = static_cast<const std::uint8_t*>(std::memchr(start, '\n', end_ - begin_));
    const std::size_t length =
        newline != nullptr ? static_cast<std::size_t>(newline - start) : end_ - begin_;
    const std::size_t room =
        kLongestVcardProperty - std::min(gathered_.size(), kLongestVcardProperty);
    pending_cut_ = pending_cut_ || length > room;
    begin_ += length;
    if (newline != nullptr && gathered_.empty() && !pending_cut_) {
      pending_ = std::string_view(reinterpret_cast<const char*>(start), length);
      whole = true;
    } else {
      gathered_.append(reinterpret_cast<const char*>(start), std::min(length, room));
    }
    if (newline != nullptr) {
      ++begin_;
      break;
    }
  }
  if (error_ != 0 || !any) return false;
  if (!whole) pending_ = gathered_;
  if (pending_.ends_with('\r')) pending_.remove_suffix(1);
  ++line_number_;
  has_pending_ = true;
  return true;
}

bool VcardPropertyReader::PeekLine() { return has_pending_ || ReadLine(); }

std::size_t VcardPropertyReader::TakeApart(std::string_view line, VcardProperty& property) {
  const std::size_t colon = TakeNameAndParameters(line, property);
  property.has_colon = colon != std::string_view::npos;
  property.value.assign(property.has_colon ? line.substr(colon + 1) : std::string_view());
  return line.size() - property.value.size();
}

std::size_t VcardPropertyReader::TakeNameAndParameters(std::string_view line,
                                                       VcardProperty& property) {
  // Most lines are NAME:VALUE, found in one pass: no quote, group or
  // parameter before the colon.
  std::size_t name_end = 0;
  while (name_end < line.size() && line[name_end] != ':' && line[name_end] != ';' &&
         line[name_end] != '"' && line[name_end] != '.') {
    ++name_end;
  }
  const bool plain = name_end < line.size() && line[name_end] == ':';
  const std::size_t colon = plain ? name_end : FindOutsideQuotes(line, ':');
  const std::string_view head = line.substr(0, colon);
  const std::size_t semicolon = plain ? colon : std::min(head.find(';'), head.size());
  std::string_view name = head.substr(0, semicolon);
  if (const std::size_t dot = plain ? std::string_view::npos : name.rfind('.');
      dot != std::string_view::npos) {
    name.remove_prefix(dot + 1);
  }
  // In place, so that the name keeps its room from property to property.
  property.name.resize(name.size());
  std::ranges::transform(name, property.name.begin(), Capital);
  if (semicolon < head.size()) {
    property.parameters = ParseVcardParameters(head.substr(semicolon + 1));
  } else {
    // What no parameters say, the charset's room kept.
    property.parameters.quoted_printable = false;
    property.parameters.charset.clear();
    property.parameters.preference = kNotPreferred;
  }
  return colon;
}

void VcardPropertyReader::AppendContinuations(VcardProperty& property, std::size_t head) {
  while (PeekLine()) {
    std::string_view next = pending_;
    if (!next.empty() && IsFoldBlank(next.front())) {
      next.remove_prefix(1);
    } else if (property.parameters.quoted_printable && property.value.ends_with('=')) {
      property.value.pop_back();
    } else {
      return;
    }
    const std::size_t kept = head + property.value.size();
    const std::size_t room = kLongestVcardProperty - std::min(kept, kLongestVcardProperty);
    property.cut = property.cut || pending_cut_ || next.size() > room;
    property.value.append(next.substr(0, room));
    has_pending_ = false;
  }
}

bool VcardPropertyReader::Next(VcardProperty& property) {
  for (;;) {
    if (!PeekLine()) return false;
    has_pending_ = false;
    if (!std::ranges::all_of(pending_, IsFoldBlank)) break;
  }
  property.line = line_number_;
  property.cut = pending_cut_;
  AppendContinuations(property, TakeApart(pending_, property));
  return error_ == 0;
}

}  // namespace pvx
