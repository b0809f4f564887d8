#include "formats/vcard/sha1_blocks.h"

#include <bit>
#include <utility>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace pvx {
namespace {

std::uint32_t Load32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

// One round with the round's function value `f` and constant `k`.
inline void Round(Sha1State& v, std::uint32_t f, std::uint32_t k, std::uint32_t w) {
  auto& [a, b, c, d, e] = v;
  const std::uint32_t next = std::rotl(a, 5) + f + e + k + w;
  e = d, d = c, c = std::rotl(b, 30), b = a, a = next;
}

// The 80 rounds in four loops of 20, one function each, so that no round
// chooses its function.
void Compress(Sha1State& state, const std::uint8_t* block) {
  std::uint32_t w[80];
  for (int t = 0; t < 16; ++t) w[t] = Load32(block + 4 * t);
  for (int t = 16; t < 80; ++t) w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  Sha1State v = state;
  auto& [a, b, c, d, e] = v;
  for (int t = 0; t < 20; ++t) Round(v, d ^ (b & (c ^ d)), 0x5A827999, w[t]);
  for (int t = 20; t < 40; ++t) Round(v, b ^ c ^ d, 0x6ED9EBA1, w[t]);
  for (int t = 40; t < 60; ++t) Round(v, (b & c) | (d & (b | c)), 0x8F1BBCDC, w[t]);
  for (int t = 60; t < 80; ++t) Round(v, b ^ c ^ d, 0xCA62C1D6, w[t]);
  for (std::size_t i = 0; i < state.size(); ++i) state[i] += v[i];
}

#if defined(__x86_64__)
#define PVX_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))

// The four rounds of group `G` (0 to 19) of a block, its words W[4G..4G+3]
// in msg[G % 4]. Each group also takes the message schedule on: it ends
// W[4G+4..] (sha1msg2), goes on with W[4G+8..] (xor) and begins W[4G+12..]
// (sha1msg1), each in the register its words take. `e` holds the fifth word
// of the state in turns: e[G % 2] the one this group's rounds take.
template <int G>
PVX_SHA_TARGET inline void Group(__m128i (&msg)[4], __m128i& abcd, __m128i (&e)[2]) {
  constexpr int kNow = G % 2, kNext = 1 - G % 2;
  if constexpr (G == 0) {
    e[kNow] = _mm_add_epi32(e[kNow], msg[0]);
  } else {
    e[kNow] = _mm_sha1nexte_epu32(e[kNow], msg[G % 4]);
  }
  e[kNext] = abcd;
  if constexpr (G >= 3 && G <= 18)
    msg[(G + 1) % 4] = _mm_sha1msg2_epu32(msg[(G + 1) % 4], msg[G % 4]);
  abcd = _mm_sha1rnds4_epu32(abcd, e[kNow], G / 5);
  if constexpr (G >= 1 && G <= 16)
    msg[(G + 3) % 4] = _mm_sha1msg1_epu32(msg[(G + 3) % 4], msg[G % 4]);
  if constexpr (G >= 2 && G <= 17) msg[(G + 2) % 4] = _mm_xor_si128(msg[(G + 2) % 4], msg[G % 4]);
}

template <int... G>
PVX_SHA_TARGET inline void Groups(__m128i (&msg)[4], __m128i& abcd, __m128i (&e)[2],
                                  std::integer_sequence<int, G...>) {
  (Group<G>(msg, abcd, e), ...);
}

PVX_SHA_TARGET void ExtensionBlocks(Sha1State& state, const std::uint8_t* blocks,
                                    std::size_t count) {
  // Reverses a register's 16 bytes: each word to the highest byte first, and
  // the first word to the highest lane, as the instructions take them.
  const __m128i reverse = _mm_set_epi64x(0x0001020304050607, 0x08090a0b0c0d0e0f);
  __m128i abcd =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data())), 0x1B);
  __m128i e_word = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (const std::uint8_t* block = blocks; block != blocks + count * kSha1BlockSize;
       block += kSha1BlockSize) {
    const __m128i abcd_before = abcd;
    const __m128i e_before = e_word;
    __m128i msg[4];
    for (int i = 0; i < 4; ++i) {
      msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)),
                                reverse);
    }
    __m128i e[2] = {e_word, e_word};
    Groups(msg, abcd, e, std::make_integer_sequence<int, 20>());
    // After group 19 e[0] holds the state before the last rounds, whose E the
    // last sha1nexte derives.
    e_word = _mm_sha1nexte_epu32(e[0], e_before);
    abcd = _mm_add_epi32(abcd, abcd_before);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data()), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e_word, 3));
}
#endif

}  // namespace

void PortableSha1Blocks(Sha1State& state, const std::uint8_t* blocks, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) Compress(state, blocks + i * kSha1BlockSize);
}

Sha1Blocks ShaExtensionBlocks() {
#if defined(__x86_64__)
  // The SHA extensions are bit 29 of EBX in leaf 7, which not every compiler's
  // __builtin_cpu_supports() names.
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  const bool sha = __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & (1u << 29)) != 0;
  if (sha && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1")) {
    return ExtensionBlocks;
  }
#endif
  return nullptr;
}

Sha1Blocks BestSha1Blocks() {
  static const Sha1Blocks best = ShaExtensionBlocks() ? ShaExtensionBlocks() : PortableSha1Blocks;
  return best;
}

}  // namespace pvx
