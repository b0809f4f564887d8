#include "common/contact_record.h"

#include <gtest/gtest.h>

#include <string>

namespace pvx {
namespace {

std::string FieldText(const ContactRecord& record, Field field) {
  const auto bytes = FieldBytes(record, field);
  return std::string(bytes.begin(), bytes.end());
}

TEST(StoreTextTest, ShorterTextIsFilledWithBlanks) {
  ContactRecord record;
  record.fill('x');
  EXPECT_TRUE(StoreText(record, kState, "I"));
  EXPECT_EQ(FieldText(record, kState), "I ");
  EXPECT_TRUE(StoreText(record, kCity, ""));
  EXPECT_EQ(FieldText(record, kCity), std::string(20, ' '));
}

TEST(StoreTextTest, TextOfExactWidthHasNoBlankAndLeavesNextFieldAlone) {
  ContactRecord record;
  record.fill('x');
  EXPECT_TRUE(StoreText(record, kLastName, "ABCDEFGHIJKLMNOPQRST"));
  EXPECT_EQ(FieldText(record, kLastName), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(record[kFirstName.offset], 'x');
}

TEST(StoreTextTest, LongerTextIsCutAndReported) {
  ContactRecord record;
  record.fill('x');
  EXPECT_FALSE(StoreText(record, kZipCode, "1234567"));
  EXPECT_EQ(FieldText(record, kZipCode), "12345");
  EXPECT_EQ(record[kZip4.offset], 'x');
}

TEST(WholeRecordsTest, IncompleteTailIsNotCounted) {
  EXPECT_EQ(WholeRecords(0), 0);
  EXPECT_EQ(WholeRecords(217), 0);
  EXPECT_EQ(WholeRecords(1090), 5);
  EXPECT_EQ(WholeRecords(1100), 5);
}

}  // namespace
}  // namespace pvx
