// End-to-end tests of label text: the real pvxout writes it, the real pvxin
// reads it back, and pvxout replaces only label text.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "bench/label_generator.h"
#include "common/contact_record.h"
#include "tests/e2e_support.h"

namespace pvx::e2e {
namespace {

// Labels of the shapes a user types that pvxin does not mark: blank fields
// from lines of commas, names of one word or without a last name, a blank
// city, no ZIP code or a ZIP+4 alone, tabs and letters beyond ASCII.
constexpr std::string_view kShapes =
    "Cher\r\n,\r\nAda OK 74820-1234\r\n\r\n"
    ", Smith\r\nAcme\r\n2 Elm St\r\n, ID 83702\r\n\r\n"
    "Smith ,\r\n3\tElm St\r\nMiami FL 3310\r\n\r\n"
    "Jos\xC3\xA9 M\x81ller\r\n, Co\r\n, 4 Oak\r\nAnytown XY 1234-5678\r\n\r\n";

std::vector<std::string> RecordsOf(const std::string& file) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + kRecordSize <= file.size(); at += kRecordSize) {
    records.push_back(file.substr(at, kRecordSize));
  }
  return records;
}

class LabelsTest : public ::testing::Test {
 protected:
  RunResult Pvxout(const std::vector<std::string>& args,
                   std::optional<std::string> input = std::nullopt) {
    return e2e::Run(PVXOUT_PATH, args, {dir_.path(), std::move(input)});
  }
  RunResult Pvxin(const std::vector<std::string>& args) {
    return e2e::Run(PVXIN_PATH, args, {dir_.path(), std::nullopt});
  }
  // The contact file that pvxin writes from `labels`, as C.pvx.
  std::string Import(const std::string& labels) {
    WriteFile(dir_ / "L.txt", labels);
    EXPECT_EQ(Pvxin({"-q", "L.txt", "C.pvx"}).exit_status, 0);
    return ReadFile(dir_ / "C.pvx");
  }
  TempDir dir_;
};

TEST_F(LabelsTest, LabelsOfUnmarkedRecordsGiveTheContactFileBackByteForByte) {
  for (const std::string& labels : {MakeLabels(2000, /*unmarked=*/true), std::string(kShapes)}) {
    for (const char* name : {"C.pvx", "C2.pvx", "L2.txt"}) std::filesystem::remove(dir_ / name);
    const std::string contacts = Import(labels);
    ASSERT_FALSE(contacts.empty());
    const RunResult out = Pvxout({"--format=labels", "C.pvx", "L2.txt"});
    EXPECT_EQ(out.exit_status, 0) << out.errors;
    EXPECT_EQ(out.errors, "");
    EXPECT_TRUE(out.output.ends_with(".TXT files\n\nProcessing Record number " +
                                     std::to_string(contacts.size() / kRecordSize) +
                                     "\nConversion Complete.\n"))
        << out.output;
    const RunResult in = Pvxin({"-q", "L2.txt", "C2.pvx"});
    EXPECT_EQ(in.exit_status, 0) << in.errors;
    // Compared whole, not shown: the files are long.
    EXPECT_TRUE(ReadFile(dir_ / "C2.pvx") == contacts);
    // Standard output gets the same bytes, and the run goes to standard error.
    const RunResult to_stdout = Pvxout({"-q", "-f", "LABELS", "C.pvx", "-"});
    EXPECT_EQ(to_stdout.exit_status, 0);
    EXPECT_TRUE(to_stdout.output == ReadFile(dir_ / "L2.txt"));
  }
}

TEST_F(LabelsTest, SortedLabelsHoldTheSameRecordsByZipCodeOrByName) {
  const std::string contacts = Import(MakeLabels(500, /*unmarked=*/true));
  const auto key = [](const std::string& record, Field first, Field second) {
    std::string both =
        record.substr(first.offset, first.width) + "/" + record.substr(second.offset, second.width);
    std::ranges::transform(both, both.begin(), [](char c) { return std::toupper(c); });
    return both;
  };
  const struct {
    std::string sort;
    Field first, second;
  } kCases[] = {{"zip", kZipCode, kZip4}, {"name", kLastName, kFirstName}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sort);
    std::filesystem::remove(dir_ / "C2.pvx");
    const std::string sorted_labels = c.sort + ".txt";
    ASSERT_EQ(
        Pvxout({"-q", "--format=labels", "--sort=" + c.sort, "C.pvx", sorted_labels}).exit_status,
        0);
    ASSERT_EQ(Pvxin({"-q", sorted_labels, "C2.pvx"}).exit_status, 0);
    std::vector<std::string> sorted = RecordsOf(ReadFile(dir_ / "C2.pvx"));
    std::vector<std::string> original = RecordsOf(contacts);
    // The order asked for, equal keys in file order: what a stable sort of the file gives.
    std::ranges::stable_sort(original, {},
                             [&](const std::string& r) { return key(r, c.first, c.second); });
    EXPECT_TRUE(sorted == original);
  }
  EXPECT_TRUE(ReadFile(dir_ / "C.pvx") == contacts);
  // A sort reads by place, which standard input has none of.
  const RunResult stream = Pvxout({"--sort=zip", "--format=labels", "-", "S2.txt"}, contacts);
  EXPECT_EQ(stream.exit_status, 1);
  EXPECT_EQ(stream.errors,
            "pvxout: -: --sort reads the records by their place: name the contact file\n"
            "Try 'pvxout --help' for more information.\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "S2.txt"));
}

TEST_F(LabelsTest, RecordsThatMayNotComeBackAreCountedOnStandardError) {
  const std::string contacts = Import(MakeMessyLabels(1000));
  const RunResult out = Pvxout({"-q", "--format=labels", "C.pvx", "M.txt"});
  EXPECT_EQ(out.exit_status, 0);
  EXPECT_TRUE(std::regex_match(out.errors,
                               std::regex("pvxout: M\\.txt: [0-9]+ of 1000 records may not come "
                                          "back unchanged through pvxin \\([0-9]+ marked\\)\n")))
      << out.errors;
}

TEST_F(LabelsTest, OnlyLabelTextIsReplacedAndOnlyAfterTheAnswer) {
  Import(std::string(kShapes));
  const std::string old_labels = "Jo Doe\r\n1 Elm\r\nAda OK 74820\r\n\r\n";
  const std::string notes = "the user's notes\n\nand more\n";
  const struct {
    std::string answer;
    std::vector<std::string> options;
    std::string file, old;
    int status;
    bool replaced;
    std::string errors;
  } kCases[] = {
      {"y", {}, "old.txt", old_labels, 0, true, ""},
      {"n", {}, "old.txt", old_labels, 0, false, "pvxout: old.txt: kept\n"},
      {"", {"--yes"}, "old.txt", old_labels, 0, true, ""},
      {"y", {}, "notes.txt", notes, 4, false, "pvxout: notes.txt: is not a label text file\n"},
      {"",
       {"--yes"},
       "notes.txt",
       notes,
       4,
       false,
       "pvxout: notes.txt: is not a label text file\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file + " " + c.answer);
    WriteFile(dir_ / c.file, c.old);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-q", "--format=labels", "C.pvx", c.file});
    const RunResult run = Pvxout(args, c.answer);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(ReadFile(dir_ / c.file) != c.old, c.replaced);
    EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{"C.pvx", "L.txt", c.file}));
    std::filesystem::remove(dir_ / c.file);
  }
  // A name that names another format contradicts --format.
  const RunResult contradicted = Pvxout({"--format=labels", "C.pvx", "out.csv"});
  EXPECT_EQ(contradicted.exit_status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.csv"));
}

}  // namespace
}  // namespace pvx::e2e
