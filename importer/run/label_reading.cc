#include "importer/run/label_reading.h"

#include <cstddef>
#include <string_view>

#include "formats/code_page_437.h"
#include "importer/run/byte_order_mark.h"

namespace pvx {
namespace {

// The letters named in the note at the most; the others are only counted.
constexpr std::size_t kLettersNamed = 8;

std::string Counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

InputFile& LabelReading::InCodePage437(InputFile& labels) {
  if (from_code_ && IsCodePage437(*from_code_)) return labels;
  // A UTF-8 mark says no more than the bytes do.
  const bool windows = !from_code_ && mark_encoding_.empty() && vote_.WindowsWins();
  if (!from_code_ && !windows && (mark_encoding_.empty() || mark_encoding_ == kUtf8MarkEncoding)) {
    return utf8_.emplace(labels);
  }
  converted_from_ = windows ? kWindows1252 : from_code_.value_or(mark_encoding_);
  return converted_.emplace(labels, converted_from_);
}

int LabelReading::WeighSample(LabelSource& labels, FileSystem& files) {
  if (from_code_ || !mark_encoding_.empty()) return 0;
  return WeighLabelSample(labels, files, vote_);
}

std::optional<std::string> LabelReading::ConvertedFrom() const {
  if (!converted_) return std::nullopt;
  return converted_from_;
}

std::string LabelReading::Note() const {
  // The vote is told only where labels outside UTF-8 were read.
  const std::string why = vote_.InWords();
  if (utf8_) {
    return LetterCountsInWords(utf8_->counts(), "",
                               utf8_->counts().code_page_437_bytes > 0 ? why : std::string());
  }
  if (!converted_) return {};
  if (converted_from_ == kWindows1252 && !from_code_) {
    return LetterCountsInWords(converted_->counts(), "Windows-1252", why);
  }
  // Labels in the character set that --from-code named are read as the user said.
  return LetterCountsInWords(converted_->counts(),
                             from_code_ ? std::nullopt : std::optional(converted_from_));
}

std::string LetterCountsInWords(const LetterCounts& counts,
                                const std::optional<std::string>& read_as, const std::string& why) {
  std::string words;
  if (read_as && !read_as->empty()) {
    words = "read as " + *read_as;
  } else if (read_as && !counts.ascii()) {
    words = "read as ";
    if (counts.utf8_letters > 0)
      words += "UTF-8 (" + Counted(counts.utf8_letters, "letter", "letters") + ")";
    if (counts.utf8_letters > 0 && counts.code_page_437_bytes > 0) words += " and ";
    if (counts.code_page_437_bytes > 0) {
      words += "code page 437 (" + Counted(counts.code_page_437_bytes, "byte", "bytes") + ")";
    }
  }
  if (!why.empty()) words += ": " + why;
  const std::uint64_t replaced = counts.base_letters + counts.unknown_letters;
  if (replaced == 0) return words;
  if (!words.empty()) words += "; ";
  if (counts.base_letters > 0) {
    words += Counted(counts.base_letters, "letter", "letters") + " written as " +
             (counts.base_letters == 1 ? "its base letter" : "their base letters");
  }
  if (counts.base_letters > 0 && counts.unknown_letters > 0) words += ", ";
  if (counts.unknown_letters > 0) {
    words += Counted(counts.unknown_letters, "letter", "letters") + " as \"?\"";
  }
  words += " (";
  for (std::size_t i = 0; i < counts.replaced.size() && i < kLettersNamed; ++i) {
    if (i > 0) words += ", ";
    AppendUtf8(words, counts.replaced[i].letter);
    words += " as ";
    const auto written = static_cast<char>(counts.replaced[i].written.byte);
    AppendCodePage437AsUtf8(words, std::string_view(&written, 1));
  }
  if (counts.replaced.size() > kLettersNamed) words += ", ...";
  words += ")";
  return words;
}

}  // namespace pvx
