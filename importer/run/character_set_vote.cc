#include "importer/run/character_set_vote.h"

#include <algorithm>
#include <array>
#include <vector>

#include "formats/utf8_labels.h"

namespace pvx {
namespace {

constexpr std::uint8_t kFirstHigh = 0x80;

// What a byte beyond ASCII is in the two character sets.
enum class Vote : std::uint8_t { kNone, kWindows1252, kCodePage437, kUndefinedIn1252 };

constexpr bool IsLatinLetterIn437(std::uint8_t byte) {
  // Ç to Ü and á to Ñ, then ƒ and ß; the rest are signs, lines and Greek.
  return (byte >= 0x80 && byte <= 0x9A) || (byte >= 0xA0 && byte <= 0xA5) || byte == 0x9F ||
         byte == 0xE1;
}

constexpr bool IsLatinLetterIn1252(std::uint8_t byte) {
  // ƒ Š Œ Ž š œ ž Ÿ, then À to ÿ but × and ÷.
  constexpr std::uint8_t kLettersBelowC0[] = {0x83, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F};
  if (byte >= 0xC0) return byte != 0xD7 && byte != 0xF7;
  return std::find(std::begin(kLettersBelowC0), std::end(kLettersBelowC0), byte) !=
         std::end(kLettersBelowC0);
}

constexpr Vote VoteOf(std::uint8_t byte) {
  if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) {
    return Vote::kUndefinedIn1252;
  }
  const bool in_437 = IsLatinLetterIn437(byte);
  const bool in_1252 = IsLatinLetterIn1252(byte);
  if (in_437 == in_1252) return Vote::kNone;
  return in_437 ? Vote::kCodePage437 : Vote::kWindows1252;
}

constexpr std::array<Vote, 128> kVotes = [] {
  std::array<Vote, 128> votes{};
  for (std::size_t i = 0; i < votes.size(); ++i)
    votes[i] = VoteOf(static_cast<std::uint8_t>(i + kFirstHigh));
  return votes;
}();

constexpr bool IsAsciiLetter(std::uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

std::string Bytes(std::uint64_t count) {
  if (count == 0) return "no byte inside a word is a letter";
  if (count == 1) return "1 byte inside a word is a letter";
  return std::to_string(count) + " bytes inside words are letters";
}

std::string Reverse(std::uint64_t count) {
  return count == 0 ? "none the reverse" : std::to_string(count) + " the reverse";
}

}  // namespace

void CharacterSetVote::Weigh(std::span<const std::uint8_t> bytes) {
  std::size_t at = FindNonAscii(bytes);
  while (at < bytes.size()) {
    if (const std::size_t sequence = Utf8SequenceLength(bytes.subspan(at)); sequence > 0) {
      at += sequence;
    } else {
      ++not_utf8;
      const Vote vote = kVotes[bytes[at] - kFirstHigh];
      const bool in_word = (at > 0 && IsAsciiLetter(bytes[at - 1])) ||
                           (at + 1 < bytes.size() && IsAsciiLetter(bytes[at + 1]));
      if (vote == Vote::kUndefinedIn1252 && undefined_in_windows_1252 == 0) {
        undefined_in_windows_1252 = bytes[at];
      }
      windows_1252 += in_word && vote == Vote::kWindows1252;
      code_page_437 += in_word && vote == Vote::kCodePage437;
      ++at;
    }
    at += FindNonAscii(bytes.subspan(at));
  }
}

std::string CharacterSetVote::InWords() const {
  if (not_utf8 == 0) return {};
  if (WindowsWins()) {
    return Bytes(windows_1252) + " there and not in code page 437, " + Reverse(code_page_437);
  }
  if (undefined_in_windows_1252 != 0) {
    constexpr char kHex[] = "0123456789ABCDEF";
    return std::string("byte 0x") + kHex[undefined_in_windows_1252 >> 4] +
           kHex[undefined_in_windows_1252 & 0xF] + " is no letter or sign of Windows-1252";
  }
  const std::string words = Bytes(code_page_437) + " there and not in Windows-1252, ";
  if (code_page_437 == windows_1252 && code_page_437 > 0) return words + "as many the reverse";
  return words + Reverse(windows_1252);
}

int WeighLabelSample(LabelSource& labels, FileSystem& files, CharacterSetVote& vote) {
  if (labels.empty()) return 0;
  if (labels.is_stream()) {
    if (const int error = labels.ReadAheadToLineEnd(); error != 0) return error;
    vote.Weigh(labels.first_bytes());
    return 0;
  }
  const auto size = static_cast<std::uint64_t>(labels.size());
  const std::uint64_t sampled = kSampleWindows * kSampleWindowSize;
  std::vector<std::uint8_t> window(kSampleWindowSize);
  for (std::size_t i = 0; i < kSampleWindows; ++i) {
    // A file no larger than the sample is read whole, window after window.
    const std::uint64_t offset = size <= sampled
                                     ? i * kSampleWindowSize
                                     : i * ((size - kSampleWindowSize) / (kSampleWindows - 1));
    if (offset >= size) break;
    const ReadResult read = ReadFullAt(files, labels.file(), window, static_cast<off_t>(offset));
    if (read.error != 0) return read.error;
    vote.Weigh(std::span(window).first(read.count));
  }
  return 0;
}

}  // namespace pvx
