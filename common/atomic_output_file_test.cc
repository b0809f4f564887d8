/*
 * Checks that an output file still reaches its name when its hidden file is deleted just after
 * creation. A file system double refuses unnamed files, so the hidden-name path is taken, and runs
 * the debris removal inside the creation call, before the lock can be taken. The test then writes
 * through the object, puts the file in place, and looks at the folder and the recorded calls.
 */
#include "common/atomic_output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "common/output_debris.h"
#include "common/recording_files.h"
#include "tests/e2e_support.h"

namespace pvx {
namespace {

namespace fs = std::filesystem;
using Kind = RecordingFiles::Kind;

// A folder without unnamed files, where another run removes the debris in
// the moment after each of the first `removals` hidden files is created,
// before the run that created it can lock it.
class DebrisRemovedAtCreation : public RecordingFiles {
 public:
  explicit DebrisRemovedAtCreation(int removals) : removals_left_(removals) {
    Fail({.kind = Kind::kOpenUnnamed, .error = EOPNOTSUPP});
  }
  PosixFile CreateTemporary(std::string& path, int& error) override {
    PosixFile file = RecordingFiles::CreateTemporary(path, error);
    if (file.is_open() && removals_left_ > 0) {
      --removals_left_;
      // Goes through SystemFiles(), not this object, so the removal's own calls stay out of the
      // recorded ones.
      RemoveDebris(SystemFiles(), FolderOf(path));
    }
    return file;
  }

 private:
  int removals_left_;
};

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(AtomicOutputFileTest, HiddenFileTakenForDebrisBeforeItsLockIsMadeAgain) {
  for (const int removals : {1, 3}) {
    for (const bool replace : {true, false}) {
      SCOPED_TRACE(testing::Message() << removals << " removals, replace " << replace);
      e2e::TempDir dir;
      // Only a replacing run may find the name taken; without `replace` it must be free, or
      // PutInPlace() returns EEXIST.
      if (replace) e2e::WriteFile(dir / "out.dbf", "old");
      DebrisRemovedAtCreation files(removals);
      {
        AtomicOutputFile out((dir / "out.dbf").string(), 0644, files);
        ASSERT_TRUE(out.is_open()) << std::strerror(out.error());
        const std::string text = "new";
        ASSERT_EQ(out.file().Write({reinterpret_cast<const std::uint8_t*>(text.data()), 3}), 0);
        EXPECT_EQ(out.PutInPlace(replace), 0);
      }
      EXPECT_EQ(e2e::ReadFile(dir / "out.dbf"), "new");
      EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.dbf"});
      // Each removal costs one more creation: 1 removal makes 2 calls, 3 make 4.
      EXPECT_EQ(files.KindsAmong({Kind::kCreateTemporary}).size(),
                static_cast<std::size_t>(removals + 1));
    }
  }
}

}  // namespace
}  // namespace pvx
