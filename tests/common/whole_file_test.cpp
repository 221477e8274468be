#include "common/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zorvan {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;
using Bytes = std::vector<uint8_t>;

const Bytes kOld{'o', 'l', 'd'};
const Bytes kNew{'n', 'e', 'w', '!'};

// Every name in the folder, sorted.
std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The temporary for target, or null when it cannot be created.
std::unique_ptr<WholeFile> Created(const std::string& target) {
  Result<std::unique_ptr<WholeFile>> file = WholeFile::Create(target);
  return file.ok() ? std::move(*file.value) : nullptr;
}

TEST(WholeFile, TheTargetChangesOnlyAtCommit) {
  TempDir dir;
  const std::string target = dir.file("walk.KDX");
  WriteFileBytes(target, kOld);
  auto file = Created(target);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->TemporaryPath(), dir.file("walk.KDX.zorvan-unfinished"));
  // Written out of order, as the library writer does: a gap, then the header over it.
  ASSERT_TRUE(file->WriteAt(2, "w!", 2).ok());
  ASSERT_TRUE(file->WriteAt(0, "ne", 2).ok());
  EXPECT_EQ(ReadFileBytes(target), kOld);
  EXPECT_EQ(ReadFileBytes(file->TemporaryPath()), kNew);
  ASSERT_TRUE(file->Commit().ok());
  EXPECT_EQ(ReadFileBytes(target), kNew);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"walk.KDX"});
}

TEST(WholeFile, ADiscardedOrAbandonedFileLeavesTheTargetAsItWas) {
  TempDir dir;
  const std::string target = dir.file("walk.KDX");
  WriteFileBytes(target, kOld);
  {
    auto file = Created(target);
    ASSERT_TRUE(file && file->Append(kNew.data(), kNew.size()).ok());
    file->Discard();
    EXPECT_FALSE(file->Commit().ok());
  }
  { ASSERT_TRUE(WholeFile::Create(target).ok()); }  // destroyed without a commit
  EXPECT_EQ(ReadFileBytes(target), kOld);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"walk.KDX"});
}

// Append continues behind the furthest byte written, wherever the last write was.
TEST(WholeFile, AppendGoesBehindEverythingWritten) {
  TempDir dir;
  auto file = Created(dir.file("a.bin"));
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->WriteAt(3, "de", 2).ok());
  ASSERT_TRUE(file->WriteAt(0, "abc", 3).ok());
  ASSERT_TRUE(file->Append("f", 1).ok());
  ASSERT_TRUE(file->Commit().ok());
  EXPECT_EQ(ReadFileBytes(dir.file("a.bin")), (Bytes{'a', 'b', 'c', 'd', 'e', 'f'}));
}

// A link is replaced by a file, never written through; a dangling one too.
TEST(WholeFile, ALinkIsReplacedNotWrittenThrough) {
  TempDir dir;
  WriteFileBytes(dir.file("elsewhere"), kOld);
  fs::create_symlink(dir.file("elsewhere"), dir.file("walk.KDX"));
  fs::create_symlink(dir.file("nowhere"), dir.file("dangling.KDX"));
  for (const char* name : {"walk.KDX", "dangling.KDX"}) {
    ASSERT_TRUE(WriteWholeFile(dir.file(name), kNew.data(), kNew.size()).ok()) << name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file(name)))) << name;
    EXPECT_EQ(ReadFileBytes(dir.file(name)), kNew) << name;
  }
  EXPECT_EQ(ReadFileBytes(dir.file("elsewhere")), kOld);
  EXPECT_FALSE(fs::exists(dir.file("nowhere")));
}

// The new file gets what the umask gives any new file, not the permissions of the file it
// replaces.
TEST(WholeFile, PermissionsAreThoseOfANewFile) {
  struct Case {
    mode_t umask, old_mode, expected;
  };
  for (const Case& c : {Case{022, 0600, 0644}, Case{077, 0644, 0600}, Case{002, 0755, 0664}}) {
    TempDir dir;
    const std::string target = dir.file("walk.KDX");
    WriteFileBytes(target, kOld);
    ::chmod(target.c_str(), c.old_mode);
    const mode_t saved = ::umask(c.umask);
    const bool written = WriteWholeFile(target, kNew.data(), kNew.size()).ok();
    ::umask(saved);
    ASSERT_TRUE(written);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.expected) << std::oct << "umask " << c.umask;
  }
}

TEST(WholeFile, WhatCannotBeReplacedIsRefusedWithAReason) {
  TempDir dir;
  fs::create_directory(dir.file("folder.KDX"));
  const auto folder = WholeFile::Create(dir.file("folder.KDX"));
  EXPECT_FALSE(folder.ok());
  EXPECT_EQ(folder.error, std::strerror(EISDIR));
  const Status<> missing = WriteWholeFile(dir.file("missing/walk.KDX"), kNew.data(), kNew.size());
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.error, std::strerror(ENOENT));
  std::vector<std::string> expected{"folder.KDX"};
  if (::geteuid() != 0) {  // the superuser may write anything
    WriteFileBytes(dir.file("kept.KDX"), kOld);
    ::chmod(dir.file("kept.KDX").c_str(), 0444);
    EXPECT_EQ(WholeFile::Create(dir.file("kept.KDX")).error, std::strerror(EACCES));
    EXPECT_EQ(ReadFileBytes(dir.file("kept.KDX")), kOld);
    expected.push_back("kept.KDX");
  }
  EXPECT_EQ(Names(dir), expected);
}

// A rename that fails at the end (here the target became a folder meanwhile) leaves the target
// alone and no temporary behind.
TEST(WholeFile, AFailedCommitDeletesTheTemporary) {
  TempDir dir;
  const std::string target = dir.file("walk.KDX");
  auto file = Created(target);
  ASSERT_TRUE(file && file->Append(kNew.data(), kNew.size()).ok());
  fs::create_directory(target);
  fs::create_directory(dir.file("walk.KDX/inside"));
  const Status<> committed = file->Commit();
  EXPECT_FALSE(committed.ok());
  EXPECT_FALSE(committed.error.empty());
  EXPECT_TRUE(fs::is_directory(dir.file("walk.KDX/inside")));
  EXPECT_EQ(Names(dir), std::vector<std::string>{"walk.KDX"});
}

// A temporary whose writer is gone (nobody holds its lock) is deleted and its name taken again;
// one that is being written is left alone, and the next writer takes the next name. Two writers
// at once each commit a whole file; the target is the one committed last.
TEST(WholeFile, StaleTemporariesAreTakenOverLiveOnesAreLeftAlone) {
  TempDir dir;
  const std::string target = dir.file("walk.KDX");
  WriteFileBytes(UnfinishedPath(target), Bytes(1000, 7));  // left by a killed writer
  auto first = Created(target);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->TemporaryPath(), UnfinishedPath(target));
  EXPECT_EQ(fs::file_size(first->TemporaryPath()), 0u);
  auto second = Created(target);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->TemporaryPath(), UnfinishedPath(target, 2));
  EXPECT_EQ(second->TemporaryPath(), dir.file("walk.KDX.zorvan-unfinished-2"));

  ASSERT_TRUE(first->Append(kOld.data(), kOld.size()).ok());
  ASSERT_TRUE(second->Append(kNew.data(), kNew.size()).ok());
  ASSERT_TRUE(second->Commit().ok());
  EXPECT_EQ(ReadFileBytes(target), kNew);
  ASSERT_TRUE(first->Commit().ok());
  EXPECT_EQ(ReadFileBytes(target), kOld);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"walk.KDX"});
}

// A kill during two writes leaves "-2" (or more) behind: the next writer removes every stale one,
// and leaves a live one alone.
TEST(WholeFile, EveryStaleTemporaryGoesWithTheNextWriter) {
  TempDir dir;
  const std::string target = dir.file("walk.KDX");
  auto live = Created(target);
  ASSERT_TRUE(live);
  for (int n : {2, 3, 5}) WriteFileBytes(UnfinishedPath(target, n), Bytes(10, 7));
  auto next = Created(target);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->TemporaryPath(), UnfinishedPath(target, 2));
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"walk.KDX.zorvan-unfinished",
                                                  "walk.KDX.zorvan-unfinished-2"}));
  ASSERT_TRUE(next->Commit().ok());
  live->Discard();
  EXPECT_EQ(Names(dir), std::vector<std::string>{"walk.KDX"});
}

// A target whose name leaves no room for the suffix gets a shorter temporary: the start of its
// name, a mark of the whole name, the suffix; within the folder's limit and one for each name.
TEST(WholeFile, TemporariesOfNamesAtTheLimitAreShortened) {
  TempDir dir;
  const std::string a = dir.file(std::string(250, 'a') + ".KDX");
  const std::string b = dir.file(std::string(249, 'a') + "b.KDX");
  EXPECT_NE(UnfinishedPath(a), UnfinishedPath(b));
  for (const std::string& target : {a, b}) {
    const std::string temporary = UnfinishedPath(target, 2);
    EXPECT_LE(fs::path(temporary).filename().string().size(), 255u);
    EXPECT_EQ(temporary.rfind(dir.file("aaaa"), 0), 0u) << temporary;
    EXPECT_NE(temporary.find(".zorvan-unfinished-2"), std::string::npos);
    ASSERT_TRUE(WriteWholeFile(target, kNew.data(), kNew.size()).ok());
    EXPECT_EQ(ReadFileBytes(target), kNew);
  }
  EXPECT_EQ(UnfinishedPath(dir.file("walk.KDX")), dir.file("walk.KDX.zorvan-unfinished"));
}

}  // namespace
}  // namespace zorvan
