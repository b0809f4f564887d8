#include "formats/xlsx/zip_parts.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "common/recording_files.h"
#include "formats/xlsx/workbook_xml.h"

namespace pvx {
namespace {

std::string Le16(std::uint16_t value) {
  std::uint8_t bytes[2];
  EncodeFixed16(bytes, value);
  return {reinterpret_cast<const char*>(bytes), 2};
}

std::string Le32(std::uint32_t value) {
  std::uint8_t bytes[4];
  EncodeFixed32(bytes, value);
  return {reinterpret_cast<const char*>(bytes), 4};
}

// A ZIP archive of empty stored parts named `names`, with `comment` after its end record.
std::string Zip(const std::vector<std::string>& names, const std::string& comment = "") {
  std::string locals, directory;
  for (const std::string& name : names) {
    const auto offset = static_cast<std::uint32_t>(locals.size());
    const std::string common = Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le32(0) + Le32(0) + Le32(0) +
                               Le16(static_cast<std::uint16_t>(name.size())) + Le16(0);
    locals += "PK\3\4" + Le16(20) + common + name;
    directory += "PK\1\2" + Le16(20) + Le16(20) + common + Le16(0) + Le16(0) + Le16(0) + Le32(0) +
                 Le32(offset) + name;
  }
  const auto count = static_cast<std::uint16_t>(names.size());
  return locals + directory + "PK\5\6" + Le16(0) + Le16(0) + Le16(count) + Le16(count) +
         Le32(static_cast<std::uint32_t>(directory.size())) +
         Le32(static_cast<std::uint32_t>(locals.size())) +
         Le16(static_cast<std::uint16_t>(comment.size())) + comment;
}

PosixFile InMemory(const std::string& bytes) {
  PosixFile file(memfd_create("zip", MFD_CLOEXEC));
  EXPECT_EQ(write(file.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return file;
}

const std::vector<std::string> kWorkbookParts = {"[Content_Types].xml", "_rels/.rels",
                                                 "xl/worksheets/sheet1.xml", "xl/workbook.xml"};

TEST(ZipPartsTest, WorkbookIsToldByItsWorkbookPartFromOtherZipFiles) {
  const std::string workbook = Zip(kWorkbookParts);
  std::string later_directory = workbook;
  // The directory's offset, the four bytes before the comment's length at the end.
  later_directory.replace(later_directory.size() - 6, 4, Le32(0x7F7F7F7F));
  const struct {
    const char* name;
    std::string bytes;
    bool holds;
  } kCases[] = {
      {"a workbook", workbook, true},
      {"the workbook part alone", Zip({"xl/workbook.xml"}), true},
      {"a comment after the end record", Zip(kWorkbookParts, "made by hand"), true},
      {"a comment that holds an end record's signature", Zip(kWorkbookParts, "PK\5\6 tail"), true},
      {"a document", Zip({"[Content_Types].xml", "word/document.xml"}), false},
      {"a name that only begins with the part's", Zip({"xl/workbook.xml.rels"}), false},
      {"the part in another folder", Zip({"x/xl/workbook.xml"}), false},
      {"an empty archive", Zip({}), false},
      {"cut before its end record", workbook.substr(0, workbook.size() - 1), false},
      {"a directory beyond the file", later_directory, false},
      {"no local header first", "PK\1\2" + workbook.substr(4), false},
      {"text that names the part", std::string("xl/workbook.xml\r\n") + std::string(30, ' '),
       false},
      {"an empty file", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ZipHoldsPart(SystemFiles(), InMemory(c.bytes), kXlsxWorkbookPart), c.holds);
  }
}

TEST(ZipPartsTest, ArchiveThatCannotBeReadOrMeasuredHoldsNoPart) {
  const PosixFile workbook = InMemory(Zip(kWorkbookParts));
  ASSERT_TRUE(ZipHoldsPart(SystemFiles(), workbook, kXlsxWorkbookPart));
  using Kind = RecordingFiles::Kind;
  // The local header's signature, the end of the file, the directory.
  for (const auto& [kind, call] : {std::pair{Kind::kStatFile, 1},
                                   {Kind::kReadAt, 1},
                                   {Kind::kReadAt, 2},
                                   {Kind::kReadAt, 3}}) {
    SCOPED_TRACE(call);
    RecordingFiles files;
    files.FailOnCall(kind, call, EIO);
    EXPECT_FALSE(ZipHoldsPart(files, workbook, kXlsxWorkbookPart));
  }
}

}  // namespace
}  // namespace pvx
