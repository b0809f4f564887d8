#include "formats/pdf/pdf_labels.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/test_contacts.h"

namespace pvx {
namespace {

// A file of `count` short contacts, then the `extra` ones.
std::string Contacts(int count, std::vector<TestContact> extra = {}) {
  std::string file;
  for (int i = 0; i < count; ++i) {
    file += ContactFile({{.last_name = "Smith",
                          .first_name = "Ann",
                          .street = "1 Main St",
                          .city = "Ames",
                          .state = "IA",
                          .zip_code = "50010"}});
  }
  for (const TestContact& contact : extra) file += ContactFile({contact});
  return file;
}

const std::string kCreated = "2027-01-04T00:00:00";

struct PdfRun {
  Conversion conversion;
  std::uint32_t labels_cut = 0;
};

PdfRun ConvertToPdf(const std::string& contacts, MemoryOutput& output, const char* sheet) {
  MemoryInput input(contacts, 1000);
  PdfRun run;
  run.conversion = RunShowingProgress(output, [&](ProgressRow& progress) {
    return ConvertPdf(input, output, static_cast<std::uint32_t>(contacts.size() / kRecordSize),
                      kDosCodePage, *LabelSheetNamed(sheet), kCreated, progress,
                      RecordsEnd::kAtCount, run.labels_cut);
  });
  return run;
}

// The document is dated by its day alone: two exports of the same records,
// at different moments of the day, are the same bytes.
TEST(PdfLabelsTest, SameRecordsGiveTheSameBytesDatedByTheirDay) {
  MemoryOutput first;
  MemoryOutput second;
  ASSERT_EQ(ConvertToPdf(Contacts(40), first, "5160").conversion.result.status,
            ConvertStatus::kComplete);
  ::sleep(1);
  ASSERT_EQ(ConvertToPdf(Contacts(40), second, "5160").conversion.result.status,
            ConvertStatus::kComplete);
  EXPECT_TRUE(first.bytes() == second.bytes());
  // cairo writes the date without the optional "D:" of its own dates.
  const std::size_t date = first.bytes().find("/CreationDate (");
  ASSERT_NE(date, std::string::npos);
  EXPECT_NE(first.bytes().substr(date, 40).find("20270104000000)"), std::string::npos)
      << first.bytes().substr(date, 40);
}

// The page tree is no compressed stream: its count of pages can be read as it stands.
TEST(PdfLabelsTest, DocumentHasAPageForEachSheetfulOfRecords) {
  const struct {
    int records;
    const char* sheet;
    const char* page_count;
  } kCases[] = {{1, "5160", "/Count 1"},  {30, "5160", "/Count 1"},  {31, "5160", "/Count 2"},
                {61, "5160", "/Count 3"}, {14, "L7163", "/Count 1"}, {15, "L7163", "/Count 2"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.records) + " on " + c.sheet);
    MemoryOutput output;
    const PdfRun run = ConvertToPdf(Contacts(c.records), output, c.sheet);
    EXPECT_EQ(run.conversion.result.status, ConvertStatus::kComplete);
    EXPECT_EQ(run.conversion.result.records, static_cast<std::uint32_t>(c.records));
    EXPECT_EQ(run.labels_cut, 0u);
    EXPECT_TRUE(output.bytes().starts_with("%PDF-")) << output.bytes().substr(0, 10);
    EXPECT_TRUE(output.bytes().ends_with("%%EOF\n"));
    EXPECT_NE(output.bytes().find(c.page_count), std::string::npos);
  }
}

TEST(PdfLabelsTest, LabelsWithALineTooWideEvenAtTheSmallestSizeAreCounted) {
  const std::string wide(60, 'W');
  MemoryOutput output;
  const PdfRun run = ConvertToPdf(Contacts(2, {{.last_name = "Smith", .notes = wide},
                                               // Long, but not too long for a smaller font.
                                               {.street = "1234 Sycamore Boulevard Apartment 5"},
                                               {.company = wide, .notes = wide, .street = wide}}),
                                  output, "5160");
  EXPECT_EQ(run.conversion.result.status, ConvertStatus::kComplete);
  EXPECT_EQ(run.labels_cut, 2u);
}

TEST(PdfLabelsTest, FailedWriteFailsTheConversionWithItsError) {
  for (const std::size_t fails_after : {std::size_t{0}, std::size_t{5000}}) {
    SCOPED_TRACE(fails_after);
    MemoryOutput output;
    output.FailAfterBytes(fails_after, ENOSPC);
    const PdfRun run = ConvertToPdf(Contacts(300), output, "5160");
    EXPECT_EQ(run.conversion.result.status, ConvertStatus::kWriteFailed);
    EXPECT_EQ(run.conversion.result.error, ENOSPC);
  }
}

TEST(PdfLabelsTest, FailedReadFailsTheConversion) {
  const std::string contacts = Contacts(40);
  MemoryInput input(contacts, 1000);
  input.FailAfterBytes(35 * kRecordSize, EIO);
  MemoryOutput output;
  std::uint32_t labels_cut = 0;
  const Conversion conversion = RunShowingProgress(output, [&](ProgressRow& progress) {
    return ConvertPdf(input, output, 40, kDosCodePage, kLabelSheets[0], kCreated, progress,
                      RecordsEnd::kAtCount, labels_cut);
  });
  EXPECT_EQ(conversion.result.status, ConvertStatus::kReadFailed);
  EXPECT_EQ(conversion.result.error, EIO);
}

}  // namespace
}  // namespace pvx
