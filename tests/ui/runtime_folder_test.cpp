/*
 * Checks which folder PrivateRuntimeFolder hands out for the different things that may already
 * stand at the usual path. Each case runs in a temporary folder of its own: prepare sets the
 * scene, the function is called, and the result must be a 0700 directory whether or not it is the
 * usual one.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "ui/zorvan_program.h"

namespace {

using zorvan::testing::TempDir;
using zorvan::ui::PrivateRuntimeFolder;
namespace fs = std::filesystem;

// lstat does not follow links, so a link handed out as the folder would fail the S_ISDIR check.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

// What is already at the usual place decides whether it is taken or a fresh folder is made.
TEST(PrivateRuntimeFolder, TakesOnlyAFolderOfTheUsersOwnThatNoOneElseCanReach) {
  struct Case {
    const char* what;
    void (*prepare)(const fs::path& usual);
    bool usual_taken;
  };
  const Case cases[] = {
      {"nothing there", [](const fs::path&) {}, true},
      {"our folder, 0700", [](const fs::path& p) { mkdir(p.c_str(), 0700); }, true},
      {"our folder, open to others",
       [](const fs::path& p) {
         mkdir(p.c_str(), 0700);
         // The umask cuts the mode given to mkdir but not the one given to chmod, so this sets
         // exactly 0755.
         chmod(p.c_str(), 0755);
       },
       false},
      {"a link to a folder of ours",
       [](const fs::path& p) {
         fs::create_directory(p.string() + "-elsewhere");
         chmod((p.string() + "-elsewhere").c_str(), 0700);
         fs::create_directory_symlink(p.string() + "-elsewhere", p);
       },
       false},
      {"a file", [](const fs::path& p) { zorvan::testing::WriteFileBytes(p.string(), {1}); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path usual = dir.path() / ("runtime-" + std::to_string(getuid()));
    c.prepare(usual);
    const std::string folder = PrivateRuntimeFolder(dir.path().string(), getuid());
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder == usual.string(), c.usual_taken) << folder;
    const mode_t mode = ModeOf(folder);
    EXPECT_TRUE(S_ISDIR(mode));
    EXPECT_EQ(mode & 0777, 0700u);
  }
}

}  // namespace
