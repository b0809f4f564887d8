// The AVX2 kernel's primitives (short_blocks_generic.h). This file is compiled
// with AVX2, BMI1 and BMI2 (importer/CMakeLists.txt).
#include <immintrin.h>

#include "importer/kernels/short_blocks_generic.h"

namespace pvx {
namespace {

struct Avx2 {
  static constexpr bool kSpillsPastRecord = true;
  static constexpr bool kCompressAlways = false;

  static __m256i Load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static void Store(std::uint8_t* p, __m256i bytes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), bytes);
  }
  static __m256i Bytes(std::uint8_t byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }
  // Bytes 0 to 31.
  static __m256i Places() {
    return _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                            20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  }
  // The marks of 64 bytes, the first 32 in `low`.
  static std::uint64_t Marks(__m256i low, __m256i high) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
  }
  static __m256i Specials(__m256i bytes) {
    const auto equal = [bytes](std::uint8_t byte) { return _mm256_cmpeq_epi8(bytes, Bytes(byte)); };
    return _mm256_or_si256(_mm256_or_si256(equal(kNul), equal(kLf)),
                           _mm256_or_si256(equal(kCr), equal(kCtrlZ)));
  }

  static LineEnds FindLineEnds(const std::uint8_t* p) {
    const __m256i low = Load(p);
    const __m256i high = Load(p + 32);
    const auto cr_lf = [](__m256i bytes, const std::uint8_t* next) {
      return _mm256_and_si256(_mm256_cmpeq_epi8(bytes, Bytes(kCr)),
                              _mm256_cmpeq_epi8(Load(next), Bytes(kLf)));
    };
    return {Marks(Specials(low), Specials(high)), Marks(cr_lf(low, p + 1), cr_lf(high, p + 33))};
  }

  static LineMasks FindBlanksAndCommas(const std::uint8_t* line) {
    const __m256i low = Load(line);
    const __m256i high = Load(line + 32);
    const auto equal = [](__m256i bytes, std::uint8_t byte) {
      return _mm256_cmpeq_epi8(bytes, Bytes(byte));
    };
    return {Marks(equal(low, kBlank), equal(high, kBlank)),
            Marks(equal(low, ','), equal(high, ','))};
  }

  // Copies each run of kept bytes 16 at a time: the line's reach may be read,
  // and `out` has room for the last copy to overrun.
  static KeptLine Compress(std::uint8_t* out, const std::uint8_t* line, std::uint64_t keep,
                           std::uint64_t) {
    std::size_t written = 0;
    while (keep != 0) {
      const int from = __builtin_ctzll(keep);
      // 64 when a long line's word is kept whole.
      const int run = static_cast<int>(_tzcnt_u64(~(keep >> from)));
      for (int at = 0; at < run; at += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written + at),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + from + at)));
      }
      written += static_cast<std::size_t>(run);
      keep &= keep + (std::uint64_t{1} << from);  // the run taken off
    }
    const __m256i blank = Bytes(kBlank);
    const std::uint64_t blanks =
        Marks(_mm256_cmpeq_epi8(Load(out), blank), _mm256_cmpeq_epi8(Load(out + 32), blank));
    return {out, written, _bzhi_u64(blanks, static_cast<unsigned>(written)), out, 0};
  }

  static void PutTemplate(std::uint8_t* record) {
    const __m256i blanks = Bytes(kBlank);
    Store(record, _mm256_insert_epi16(blanks, 0, 0));  // the lead word 0
    for (std::size_t at = 32; at + 32 <= kRecordSize; at += 32) Store(record + at, blanks);
    Store(record + kRecordSize - 32, blanks);
  }

  // Writes 32 bytes, or 64 for a field wider than 32: the text's, then blanks.
  template <std::size_t kWidth>
  static void Put(std::uint8_t* field, const std::uint8_t* text, std::size_t count) {
    const __m256i blanks = Bytes(kBlank);
    const __m256i kept = Bytes(static_cast<std::uint8_t>(count));
    const __m256i places = Places();
    Store(field, _mm256_blendv_epi8(blanks, Load(text), _mm256_cmpgt_epi8(kept, places)));
    if constexpr (kWidth > 32) {
      const __m256i later = _mm256_add_epi8(places, Bytes(32));
      Store(field + 32,
            _mm256_blendv_epi8(blanks, Load(text + 32), _mm256_cmpgt_epi8(kept, later)));
    }
  }

  static std::uint64_t Digits(const std::uint8_t* text) {
    // Compared as signed bytes: those from 0x80 on are below '0'.
    const auto digits = [](__m256i bytes) {
      return _mm256_and_si256(_mm256_cmpgt_epi8(bytes, Bytes('0' - 1)),
                              _mm256_cmpgt_epi8(Bytes('9' + 1), bytes));
    };
    return Marks(digits(Load(text)), digits(Load(text + 32)));
  }

  // One blank after the other, from the last.
  static void BlanksBefore(std::uint64_t blanks, int, int before[3]) {
    for (int i = 0; i < 3; ++i) {
      blanks &= ~(std::uint64_t{1} << LastBit(blanks | 1));
      before[i] = LastBit(blanks | 1);
    }
  }

  static void UpperName(const std::uint8_t* text, std::size_t length, std::uint64_t words[3]) {
    __m256i name = _mm256_and_si256(
        Load(text), _mm256_cmpgt_epi8(Bytes(static_cast<std::uint8_t>(length)), Places()));
    // a to z, compared as signed bytes: those from 0x80 on are below 'a'.
    const __m256i lower = _mm256_and_si256(_mm256_cmpgt_epi8(name, Bytes('a' - 1)),
                                           _mm256_cmpgt_epi8(Bytes('z' + 1), name));
    name = _mm256_sub_epi8(name, _mm256_and_si256(lower, Bytes('a' - 'A')));
    words[0] = static_cast<std::uint64_t>(_mm256_extract_epi64(name, 0));
    words[1] = static_cast<std::uint64_t>(_mm256_extract_epi64(name, 1));
    words[2] = static_cast<std::uint64_t>(_mm256_extract_epi64(name, 2));
  }
};

}  // namespace

ShortBlocks ConvertShortBlocksAvx2(const std::uint8_t* piece, std::size_t size,
                                   const StateIndex& states, std::uint8_t* records,
                                   std::size_t room) {
  return ConvertShortBlocks<Avx2>(piece, size, states, records, room);
}

}  // namespace pvx
