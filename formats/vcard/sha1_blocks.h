// SHA-1's compression of whole 64-byte blocks (FIPS 180-4), in two ways that
// give the same state: the portable rounds, and the x86 SHA extensions'
// instructions, several times as fast where the CPU has them.
#ifndef PVX_FORMATS_VCARD_SHA1_BLOCKS_H_
#define PVX_FORMATS_VCARD_SHA1_BLOCKS_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace pvx {

using Sha1State = std::array<std::uint32_t, 5>;
inline constexpr std::size_t kSha1BlockSize = 64;

// Folds the `count` blocks at `blocks` into `state`.
using Sha1Blocks = void (*)(Sha1State& state, const std::uint8_t* blocks, std::size_t count);

void PortableSha1Blocks(Sha1State& state, const std::uint8_t* blocks, std::size_t count);
// The SHA extensions' blocks where this CPU has them (SHA, SSSE3 and SSE4.1);
// null elsewhere.
Sha1Blocks ShaExtensionBlocks();
// The fastest of the two this CPU runs, chosen once.
Sha1Blocks BestSha1Blocks();

}  // namespace pvx

#endif  // PVX_FORMATS_VCARD_SHA1_BLOCKS_H_
