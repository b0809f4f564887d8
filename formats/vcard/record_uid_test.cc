#include "formats/vcard/record_uid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/contact_record.h"

namespace pvx {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) {
    text += "0123456789abcdef"[b >> 4];
    text += "0123456789abcdef"[b & 0x0F];
  }
  return text;
}

TEST(RecordUidTest, Sha1GivesTheDigestsOfTheStandardsExamples) {
  const struct {
    std::string message;
    const char* digest;
  } kCases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      // 56 bytes: the length no longer fits the block, so the padding takes a second one.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      // The longest message whose padding fits its block, and exactly one block.
      {std::string(55, 'x'), "cef734ba81a024479e09eb5a75b6ddae62e6abf1"},
      {std::string(64, 'x'), "bb2fa3ee7afb9f54c6dfb5d021f14b1ffe40c163"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message.size());
    EXPECT_EQ(Hex(Sha1(Bytes(c.message))), c.digest);
    EXPECT_EQ(Hex(Sha1(Bytes(c.message), PortableSha1Blocks)), c.digest);
  }
}

TEST(RecordUidTest, ShaExtensionsGiveThePortableDigestOfEveryLength) {
  const Sha1Blocks extension = ShaExtensionBlocks();
  if (extension == nullptr) GTEST_SKIP() << "this CPU has no SHA extensions";
  EXPECT_EQ(BestSha1Blocks(), extension);
  // Random bytes of every length over four blocks, so that every byte of a
  // block and either padding is tried.
  std::string message;
  std::uint32_t random = 7;
  for (std::size_t size = 0; size <= 4 * kSha1BlockSize + 1; ++size) {
    SCOPED_TRACE(size);
    EXPECT_EQ(Sha1(Bytes(message), extension), Sha1(Bytes(message), PortableSha1Blocks));
    random = random * 1103515245 + 12345;
    message += static_cast<char>(random >> 16);
  }
}

TEST(RecordUidTest, NameBasedUuidIsVersionFiveAsPublishedForTheDnsNamespace) {
  // The DNS namespace of RFC 4122, and the UUID its Python module gives for "python.org".
  const Uuid dns = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                    0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
  EXPECT_EQ(UuidText(NameBasedUuid(dns, Bytes("python.org"))),
            "886313e1-3b8a-5372-9b90-0c9aee199e5d");
}

TEST(RecordUidTest, UidDependsOnTheRecordsBytesAndNumberAndNothingElse) {
  ContactRecord record;
  record.fill(' ');
  ContactRecord other = record;
  other[kRecordSize - 1] = '1';
  const std::string uid = ContactUid(record, 1);
  EXPECT_EQ(uid.size(), 36u);
  EXPECT_EQ(uid[14], '5');  // the version digit
  EXPECT_EQ(ContactUid(record, 1), uid);
  const std::set<std::string> uids = {uid, ContactUid(other, 1), ContactUid(record, 2),
                                      ContactUid(record, 1ull << 32)};
  EXPECT_EQ(uids.size(), 4u);
}

}  // namespace
}  // namespace pvx
