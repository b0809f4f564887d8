// The AVX-512 kernel's primitives (short_blocks_generic.h): masked loads and
// stores, and one instruction that compresses a line. This file is compiled
// with AVX-512 F, BW, VL and VBMI2, BMI1 and BMI2 (importer/CMakeLists.txt).
#include <immintrin.h>

#include "importer/kernels/short_blocks_generic.h"

namespace pvx {
namespace {

// Bit i of each mask stands for byte i of the bytes loaded, so the masks of one line combine with
// plain 64-bit operations.
struct Avx512 {
  // Put() and the last store of PutTemplate() are masked, so a record at the very end of the room
  // needs no spare copy.
  static constexpr bool kSpillsPastRecord = false;
  static constexpr bool kCompressAlways = true;

  static __m512i Bytes(std::uint8_t byte) { return _mm512_set1_epi8(static_cast<char>(byte)); }
  // A count of 0 gives no bits and 64 gives all of them, where a shift by 64 would be undefined.
  static __mmask64 First(std::size_t count) { return _bzhi_u64(~std::uint64_t{0}, count); }

  static LineEnds FindLineEnds(const std::uint8_t* p) {
    const __m512i bytes = _mm512_loadu_si512(p);
    const auto equal = [bytes](std::uint8_t byte) {
      return _mm512_cmpeq_epi8_mask(bytes, Bytes(byte));
    };
    const __mmask64 cr = equal(kCr);
    // Loading one byte further on puts the LF test of byte i + 1 at bit i, so a CR in byte 63
    // finds its LF too. For a CR at 5 and an LF at 6, bits 5 and 6 of the ends are set, and bit 5
    // of the CR LF mask.
    const __mmask64 lf_next = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + 1), Bytes(kLf));
    return {equal(kNul) | equal(kLf) | cr | equal(kCtrlZ), cr & lf_next};
  }

  static LineMasks FindBlanksAndCommas(const std::uint8_t* line) {
    const __m512i bytes = _mm512_loadu_si512(line);
    return {_mm512_cmpeq_epi8_mask(bytes, Bytes(kBlank)),
            _mm512_cmpeq_epi8_mask(bytes, Bytes(','))};
  }

  static KeptLine Compress(std::uint8_t* out, const std::uint8_t* line, std::uint64_t keep,
                           std::uint64_t blanks) {
    // Stores 64 bytes whatever is kept, with zeros behind the kept ones.
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, _mm512_loadu_si512(line)));
    // Packing the blanks by the same mask keeps them in step with the bytes: "A  B" with bytes 0,
    // 1 and 3 kept becomes "A B", its blank at bit 1.
    return {out, static_cast<std::size_t>(_mm_popcnt_u64(keep)), _pext_u64(blanks, keep), out, 0};
  }

  static void PutTemplate(std::uint8_t* record) {
    const __m512i blanks = Bytes(kBlank);
    _mm512_storeu_si512(record, _mm512_maskz_mov_epi8(~__mmask64{3}, blanks));  // the lead word 0
    _mm512_storeu_si512(record + 64, blanks);
    _mm512_storeu_si512(record + 128, blanks);
    _mm512_mask_storeu_epi8(record + 192, First(kRecordSize - 192), blanks);
  }

  // Writes exactly the text's bytes.
  template <std::size_t kWidth>
  static void Put(std::uint8_t* field, const std::uint8_t* text, std::size_t count) {
    // The load is masked as well, so text behind `count` is not read, and the field's other bytes
    // keep the template's blanks.
    const __mmask64 bytes = First(count);
    _mm512_mask_storeu_epi8(field, bytes, _mm512_maskz_loadu_epi8(bytes, text));
  }

  static std::uint64_t Digits(const std::uint8_t* text) {
    // Bytes below '0' wrap round to large values, so one unsigned compare checks both bounds: '/'
    // gives 255 and ':' gives 10.
    return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(_mm512_loadu_si512(text), Bytes('0')), Bytes(10));
  }

  // All three at once: the blank of rank `count - 2 - i` from the first.
  static void BlanksBefore(std::uint64_t blanks, int count, int before[3]) {
    for (int i = 0; i < 3; ++i) {
      const int rank = count - 2 - i;
      // The deposit moves the bit to the blank of that rank. A negative rank wraps to 62 or 63 and
      // may find no blank; bit 63 then keeps the count of zeros defined.
      before[i] = __builtin_ctzll(_pdep_u64(std::uint64_t{1} << (rank & 63), blanks) |
                                  (std::uint64_t{1} << 63));
    }
  }

  static void UpperName(const std::uint8_t* text, std::size_t length, std::uint64_t words[3]) {
    // Zeroes what follows the name, since FindState() compares whole words.
    __m256i name =
        _mm256_maskz_mov_epi8(static_cast<__mmask32>(First(length)),
                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text)));
    const __mmask32 lower =
        _mm256_cmplt_epu8_mask(_mm256_sub_epi8(name, _mm256_set1_epi8('a')), _mm256_set1_epi8(26));
    name = _mm256_mask_sub_epi8(name, lower, name, _mm256_set1_epi8('a' - 'A'));
    words[0] = static_cast<std::uint64_t>(_mm256_extract_epi64(name, 0));
    words[1] = static_cast<std::uint64_t>(_mm256_extract_epi64(name, 1));
    words[2] = static_cast<std::uint64_t>(_mm256_extract_epi64(name, 2));
  }
};

}  // namespace

ShortBlocks ConvertShortBlocksAvx512(const std::uint8_t* piece, std::size_t size,
                                     const StateIndex& states, std::uint8_t* records,
                                     std::size_t room) {
  return ConvertShortBlocks<Avx512>(piece, size, states, records, room);
}

}  // namespace pvx
