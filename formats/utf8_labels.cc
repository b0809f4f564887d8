#include "formats/utf8_labels.h"

#include <algorithm>
#include <cstring>

#include "common/byte_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pvx {
namespace {

constexpr std::uint8_t kFirstNonAscii = 0x80;
constexpr std::uint8_t kLowestFollower = 0x80;  // the bytes after a sequence's first
constexpr std::uint8_t kHighestFollower = 0xBF;

// What the first byte of a UTF-8 sequence says of the sequence: its length
// and the range of its second byte, narrower than the followers' for the
// first bytes whose sequences could be too long for their letter
// (E0, F0), a surrogate (ED) or beyond U+10FFFF (F4).
struct SequenceStart {
  std::uint8_t length = 0;  // 0 for a byte that starts no sequence
  std::uint8_t second_low = kLowestFollower;
  std::uint8_t second_high = kHighestFollower;
};

constexpr SequenceStart StartOf(std::uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2};
  if (byte == 0xE0) return {3, 0xA0, kHighestFollower};
  if (byte == 0xED) return {3, kLowestFollower, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3};
  if (byte == 0xF0) return {4, 0x90, kHighestFollower};
  if (byte >= 0xF1 && byte <= 0xF3) return {4};
  if (byte == 0xF4) return {4, kLowestFollower, 0x8F};
  return {};
}

// How many of the first bytes of `bytes` (at most the sequence's length)
// are those of the sequence that its first byte starts.
std::size_t MatchingBytes(const std::uint8_t* bytes, std::size_t available,
                          const SequenceStart& start) {
  const std::size_t limit = std::min<std::size_t>(start.length, available);
  if (limit < 2) return limit;
  if (bytes[1] < start.second_low || bytes[1] > start.second_high) return 1;
  std::size_t matched = 2;
  while (matched < limit && bytes[matched] >= kLowestFollower &&
         bytes[matched] <= kHighestFollower) {
    ++matched;
  }
  return matched;
}

// The letter of a whole, valid sequence.
char32_t Decode(const std::uint8_t* bytes, std::size_t length) {
  constexpr std::uint8_t kFirstBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t letter = bytes[0] & kFirstBits[length];
  for (std::size_t i = 1; i < length; ++i) letter = (letter << 6) | (bytes[i] & 0x3F);
  return letter;
}

}  // namespace

std::size_t FindNonAscii(std::span<const std::uint8_t> bytes) {
  using byte_scan_internal::kTopBits;
  const std::uint8_t* const begin = bytes.data();
  const std::uint8_t* const end = begin + bytes.size();
  const std::uint8_t* p = begin;
  // Whole blocks while they hold no high bit, then words, then bytes.
#if defined(__SSE2__)
  constexpr std::size_t kBlock = 64;
  const auto load = [](const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  while (static_cast<std::size_t>(end - p) >= kBlock &&
         _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(load(p), load(p + 16)),
                                        _mm_or_si128(load(p + 32), load(p + 48)))) == 0) {
    p += kBlock;
  }
#else
  constexpr std::size_t kBlock = 4 * kWordBytes;
  while (static_cast<std::size_t>(end - p) >= kBlock &&
         ((LoadWord(p) | LoadWord(p + kWordBytes) | LoadWord(p + 2 * kWordBytes) |
           LoadWord(p + 3 * kWordBytes)) &
          kTopBits) == 0) {
    p += kBlock;
  }
#endif
  for (; static_cast<std::size_t>(end - p) >= kWordBytes; p += kWordBytes) {
    if (const std::uint64_t high = LoadWord(p) & kTopBits; high != 0) {
      return static_cast<std::size_t>(p - begin) + FirstMarkedByte(high);
    }
  }
  while (p < end && *p < kFirstNonAscii) ++p;
  return static_cast<std::size_t>(p - begin);
}

std::size_t Utf8SequenceLength(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return 0;
  const SequenceStart start = StartOf(bytes[0]);
  const std::size_t matched = MatchingBytes(bytes.data(), bytes.size(), start);
  return matched == start.length && matched >= 2 ? matched : 0;
}

void LetterCounts::Count(char32_t letter, CodePage437Letter written) {
  if (written.fate == LetterFate::kBaseLetter) ++base_letters;
  if (written.fate == LetterFate::kUnknown) ++unknown_letters;
  const auto seen = std::find_if(replaced.begin(), replaced.end(),
                                 [&](const ReplacedLetter& r) { return r.letter == letter; });
  if (seen != replaced.end()) {
    ++seen->count;
  } else if (replaced.size() < kReplacedLettersKept) {
    replaced.push_back({letter, written, 1});
  }
}

void LetterCounts::Add(const LetterCounts& later) {
  utf8_letters += later.utf8_letters;
  code_page_437_bytes += later.code_page_437_bytes;
  base_letters += later.base_letters;
  unknown_letters += later.unknown_letters;
  for (const ReplacedLetter& letter : later.replaced) {
    const auto seen = std::find_if(replaced.begin(), replaced.end(), [&](const ReplacedLetter& r) {
      return r.letter == letter.letter;
    });
    if (seen != replaced.end()) {
      seen->count += letter.count;
    } else if (replaced.size() < kReplacedLettersKept) {
      replaced.push_back(letter);
    }
  }
}

Utf8LabelConverter::Converted Utf8LabelConverter::Convert(std::span<std::uint8_t> bytes,
                                                          bool at_end) {
  std::uint8_t* const p = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t in = FindNonAscii(bytes);
  std::size_t out = in;
  while (in < size) {
    if (p[in] < kFirstNonAscii) {
      const std::size_t ascii = FindNonAscii(bytes.subspan(in));
      std::memmove(p + out, p + in, ascii);
      in += ascii;
      out += ascii;
      continue;
    }
    const SequenceStart start = StartOf(p[in]);
    const std::size_t matched = MatchingBytes(p + in, size - in, start);
    if (matched == start.length && matched >= 2) {
      const char32_t letter = Decode(p + in, matched);
      const CodePage437Letter written = ToCodePage437(letter);
      ++counts_.utf8_letters;
      if (written.fate == LetterFate::kBaseLetter || written.fate == LetterFate::kUnknown) {
        counts_.Count(letter, written);
      }
      if (written.fate != LetterFate::kDropped) p[out++] = written.byte;
      in += matched;
    } else if (!at_end && matched >= 1 && in + matched == size && start.length > 0) {
      return {out, size - in};  // the rest of the letter may come with the next bytes
    } else {
      ++counts_.code_page_437_bytes;
      p[out++] = p[in++];
    }
  }
  return {out, 0};
}

ReadResult Utf8LabelInput::Read(std::span<std::uint8_t> buffer) {
  for (;;) {
    if (ready_begin_ < ready_end_) {
      const std::size_t n = std::min(buffer.size(), ready_end_ - ready_begin_);
      std::memcpy(buffer.data(), ready_.data() + ready_begin_, n);
      ready_begin_ += n;
      return {n, 0};
    }
    if (error_ != 0) return {0, error_};
    if (ended_) return {0, 0};
    if (buffer.size() > held_size_) {
      if (const std::size_t written = ReadInto(buffer); written > 0) return {written, 0};
    } else {
      ready_begin_ = 0;
      ready_end_ = ReadInto(ready_);
    }
  }
}

std::size_t Utf8LabelInput::ReadInto(std::span<std::uint8_t> buffer) {
  std::memcpy(buffer.data(), held_.data(), held_size_);
  const ReadResult read = in_.Read(buffer.subspan(held_size_));
  error_ = read.error;
  ended_ = read.error == 0 && read.count == 0;
  const std::size_t size = held_size_ + (read.error == 0 ? read.count : 0);
  const Utf8LabelConverter::Converted converted =
      converter_.Convert(buffer.first(size), error_ != 0 || ended_);
  held_size_ = converted.held;
  std::memcpy(held_.data(), buffer.data() + size - held_size_, held_size_);
  return converted.written;
}

}  // namespace pvx
