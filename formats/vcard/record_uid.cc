#include "formats/vcard/record_uid.h"

#include <algorithm>
#include <vector>

namespace pvx {
namespace {

constexpr std::size_t kLengthSize =
    8;  // the message's length in bits, at the end of the last block

// The UUID of version 5 whose hash is `digest`.
Uuid VersionFiveUuid(const Sha1Digest& digest) {
  Uuid uuid;
  std::copy_n(digest.begin(), uuid.size(), uuid.begin());
  uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x50);  // version 5
  uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);  // the variant of RFC 4122
  return uuid;
}

}  // namespace

Sha1Digest Sha1(std::span<const std::uint8_t> bytes, Sha1Blocks blocks) {
  Sha1State state = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  const std::size_t whole = bytes.size() / kSha1BlockSize * kSha1BlockSize;
  blocks(state, bytes.data(), whole / kSha1BlockSize);
  // The rest, the bit 1, zeros, and the length: one block or two.
  std::uint8_t tail[2 * kSha1BlockSize] = {};
  const std::size_t rest = bytes.size() - whole;
  std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end(), tail);
  tail[rest] = 0x80;
  const std::size_t tail_size =
      rest + 1 + kLengthSize <= kSha1BlockSize ? kSha1BlockSize : 2 * kSha1BlockSize;
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  for (std::size_t i = 0; i < kLengthSize; ++i) {
    tail[tail_size - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  blocks(state, tail, tail_size / kSha1BlockSize);
  Sha1Digest digest;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
  }
  return digest;
}

Uuid NameBasedUuid(const Uuid& name_space, std::span<const std::uint8_t> name) {
  std::vector<std::uint8_t> message(name_space.begin(), name_space.end());
  message.insert(message.end(), name.begin(), name.end());
  return VersionFiveUuid(Sha1(message));
}

UuidChars UuidCharsOf(const Uuid& uuid) {
  constexpr char kDigits[] = "0123456789abcdef";
  UuidChars chars;
  std::size_t at = 0;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) chars[at++] = '-';
    chars[at++] = kDigits[uuid[i] >> 4];
    chars[at++] = kDigits[uuid[i] & 0x0F];
  }
  return chars;
}

std::string UuidText(const Uuid& uuid) {
  const UuidChars chars = UuidCharsOf(uuid);
  return {chars.begin(), chars.end()};
}

UuidChars ContactUidChars(ContactRecordBytes record, std::uint64_t number) {
  // The namespace and the name, as NameBasedUuid() joins them, without the heap.
  std::array<std::uint8_t, sizeof(Uuid) + 8 + kRecordSize> message;
  std::ranges::copy(kContactUidNamespace, message.begin());
  for (std::size_t i = 0; i < 8; ++i) {
    message[sizeof(Uuid) + i] = static_cast<std::uint8_t>(number >> (56 - 8 * i));
  }
  std::ranges::copy(record, message.begin() + sizeof(Uuid) + 8);
  return UuidCharsOf(VersionFiveUuid(Sha1(message)));
}

std::string ContactUid(ContactRecordBytes record, std::uint64_t number) {
  const UuidChars chars = ContactUidChars(record, number);
  return {chars.begin(), chars.end()};
}

}  // namespace pvx
