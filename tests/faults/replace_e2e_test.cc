// The real pvxout replacing a table: the replaced table's mode, owner and
// group stay, a symbolic link stays a link and the table it points to is
// replaced, a hard link keeps the old table, and --yes replaces without a
// question. No temporary file is left in any folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace pvx::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kContacts = 3;
constexpr std::uintmax_t kNewTableSize = kTableHeaderSize + kContacts * kTableRecordSize;
const std::string kQuestion = "Delete it and continue? (Y/N)";
const std::string kDone = "Processing Record number 3\nConversion Complete.\n";

class ReplaceTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "IN.PVX", std::string(kContacts * kRecordSize, 'c'));
    fs::create_directory(dir_ / "tables");
  }

  RunResult Pvxout(const std::vector<std::string>& args, std::optional<std::string> answer) {
    return e2e::Run(PVXOUT_PATH, args, {.cwd = dir_.path(), .input = std::move(answer)});
  }

  struct stat Status(const std::string& name) const {
    struct stat st = {};
    EXPECT_EQ(lstat((dir_ / name).c_str(), &st), 0) << name;
    return st;
  }

  // The folders hold these files and no temporary one.
  void ExpectOnly(const std::set<std::string>& top, const std::set<std::string>& tables) const {
    std::set<std::string> expected = top;
    expected.insert({"IN.PVX", "tables"});
    EXPECT_EQ(Names(dir_.path()), expected);
    EXPECT_EQ(Names(dir_ / "tables"), tables);
  }

  TempDir dir_;
};

TEST_F(ReplaceTest, ReplacedTableKeepsItsMode) {
  for (const mode_t mode : {0600, 0640, 0604, 0660}) {
    SCOPED_TRACE(mode);
    WriteFile(dir_ / "OUT.DBF", OldTable());
    ASSERT_EQ(chmod((dir_ / "OUT.DBF").c_str(), mode), 0);
    const RunResult run = Pvxout({"IN.PVX", "OUT.DBF"}, "y");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(fs::file_size(dir_ / "OUT.DBF"), kNewTableSize);
    EXPECT_EQ(Status("OUT.DBF").st_mode & 07777, mode);
    ExpectOnly({"OUT.DBF"}, {});
  }
}

TEST_F(ReplaceTest, ReplacedTableKeepsItsOwnerAndGroup) {
  WriteFile(dir_ / "OUT.DBF", OldTable());
  // Another user's table, in another group: only root can give a file away.
  constexpr uid_t kOtherUser = 65534;
  constexpr gid_t kOtherGroup = 65534;
  if (chown((dir_ / "OUT.DBF").c_str(), kOtherUser, kOtherGroup) != 0) {
    GTEST_SKIP() << "cannot give a table to another user here: " << std::strerror(errno);
  }
  const RunResult run = Pvxout({"IN.PVX", "OUT.DBF"}, "y");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(fs::file_size(dir_ / "OUT.DBF"), kNewTableSize);
  EXPECT_EQ(Status("OUT.DBF").st_uid, kOtherUser);
  EXPECT_EQ(Status("OUT.DBF").st_gid, kOtherGroup);
}

TEST_F(ReplaceTest, SymbolicLinkStaysAndTheTableItPointsToIsReplaced) {
  const struct {
    const char* name;
    std::string link;   // what OUT.DBF points to
    bool table_exists;  // whether the table it leads to exists, to be asked about
    std::string table;  // the table's name in the folder `tables`
    std::string via;    // a second link on the way, or none
  } kCases[] = {
      {"relative link", "tables/real.dbf", true, "real.dbf", ""},
      {"absolute link", (dir_ / "tables" / "real.dbf").string(), true, "real.dbf", ""},
      {"link to a link", "tables/via.dbf", true, "real.dbf", "via.dbf"},
      {"link to no table yet", "tables/new.dbf", false, "new.dbf", ""},
      {"link to a link to no table yet", "tables/via.dbf", false, "new.dbf", "via.dbf"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "tables");
    fs::create_directory(dir_ / "tables");
    fs::remove(dir_ / "OUT.DBF");
    if (c.table_exists) WriteFile(dir_ / "tables" / c.table, OldTable());
    if (!c.via.empty()) fs::create_symlink(c.table, dir_ / "tables" / c.via);
    fs::create_symlink(c.link, dir_ / "OUT.DBF");

    const RunResult run = Pvxout({"IN.PVX", "OUT.DBF"}, "y");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.output.find(kQuestion) != std::string::npos, c.table_exists) << run.output;
    EXPECT_TRUE(fs::is_symlink(dir_ / "OUT.DBF"));
    EXPECT_EQ(fs::read_symlink(dir_ / "OUT.DBF"), c.link);
    EXPECT_FALSE(fs::is_symlink(dir_ / "tables" / c.table));
    EXPECT_EQ(fs::file_size(dir_ / "tables" / c.table), kNewTableSize);
    std::set<std::string> tables = {c.table};
    if (!c.via.empty()) tables.insert(c.via);
    ExpectOnly({"OUT.DBF"}, tables);
  }
}

TEST_F(ReplaceTest, HardLinkToTheOldTableKeepsTheOldTable) {
  WriteFile(dir_ / "OUT.DBF", OldTable());
  fs::create_hard_link(dir_ / "OUT.DBF", dir_ / "tables" / "SAME.DBF");
  const RunResult run = Pvxout({"IN.PVX", "OUT.DBF"}, "y");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(fs::file_size(dir_ / "OUT.DBF"), kNewTableSize);
  EXPECT_EQ(ReadFile(dir_ / "tables" / "SAME.DBF"), OldTable());
}

TEST_F(ReplaceTest, YesOptionReplacesWithoutAQuestionAndWithoutAnInput) {
  for (const char* option : {"--yes", "-y"}) {
    SCOPED_TRACE(option);
    WriteFile(dir_ / "OUT.DBF", OldTable());
    const RunResult run = Pvxout({option, "IN.PVX", "OUT.DBF"}, std::nullopt);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(run.output.ends_with("Converts .PVX files to .DBF files\n\n" + kDone))
        << run.output;
    EXPECT_EQ(fs::file_size(dir_ / "OUT.DBF"), kNewTableSize);
    ExpectOnly({"OUT.DBF"}, {});
  }
}

}  // namespace
}  // namespace pvx::e2e
