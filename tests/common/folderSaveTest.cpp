// One writer per folder, and recovery that only touches the staged sets of
// writers that are gone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>

#include "common/folderSave.h"
#include "common/textFile.h"
#include "scratchFolder.h"

using namespace mirvale;
namespace fs = std::filesystem;

namespace {

class FolderSave : public test::TScratchFolderTest {
 protected:
  FolderSave() : TScratchFolderTest("mirvale_folder_save") {}
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
};

// A second lock on a held folder is refused with the holder's process
// number; once let go, the folder is free again and no lock file is left.
TEST_F(FolderSave, OneWriterPerFolder) {
  std::string why;
  auto first = TFolderLock::acquire(dir.string(), &why);
  ASSERT_TRUE(first) << why;
  EXPECT_TRUE(first->covers(dir.string() + "/"));
  EXPECT_FALSE(TFolderLock::acquire(dir.string(), &why));
  EXPECT_EQ(why, "The data folder \"" + dir.string() + "\" is in use by another run or save (process " +
                     std::to_string(::getpid()) + ").");
  TFolderSave save(dir.string());
  EXPECT_FALSE(save.begin(&why));
  first.reset();
  EXPECT_TRUE(fs::is_empty(dir)) << "neither the refused save nor the lock leaves a file behind";
  EXPECT_TRUE(TFolderLock::acquire(dir.string(), &why)) << why;
}

// Recovery and readers leave the staged set of a save under way alone; a
// complete set whose writer is gone is put in place by a reader, with the
// files of the old set it does away with removed.
TEST_F(FolderSave, RecoveryTouchesOnlySetsWhoseWriterIsGone) {
  write(dir / "a.sm2d", "old");
  write(dir / "a.dat", "old text");
  TFolderSave live(dir.string());
  std::string why;
  ASSERT_TRUE(live.begin(&why)) << why;
  write(live.stagingDir() + "a.sm2d", "live");
  // A set a killed save had marked complete, and one it had not.
  const fs::path dead = dir / ".mirvale-saving.999999.1";
  fs::create_directories(dead);
  write(dead / "a.sm2d", "dead");
  write(dead / ".remove", "a.dat\n");
  write(dead / ".complete", "");
  const fs::path unfinished = dir / ".mirvale-saving.999999.2";
  fs::create_directories(unfinished);
  write(unfinished / "a.sm2d", "half");

  ASSERT_TRUE(TFolderSave::settleForReading(dir.string(), &why)) << why;
  EXPECT_EQ(read(dir / "a.sm2d"), "dead");
  EXPECT_FALSE(fs::exists(dir / "a.dat"));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(unfinished)) << "a reader removes nothing";
  ASSERT_TRUE(TFolderSave::recover(dir.string(), &why)) << why;
  EXPECT_FALSE(fs::exists(unfinished));
  EXPECT_EQ(read(live.stagingDir() + "a.sm2d"), "live") << "the save under way keeps its files";

  ASSERT_TRUE(live.commit(&why)) << why;
  EXPECT_EQ(read(dir / "a.sm2d"), "live");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"a.sm2d"});
}

}  // namespace

namespace {

// Where a file system takes no locks, a writer counts as gone when no
// process of the number it left lives: ours lives, a child that has ended
// and been reaped does not, and what is no number is nobody.
TEST(FolderLockWithoutLocks, AWriterIsGoneWhenItsProcessIs) {
  EXPECT_TRUE(processAlive(std::to_string(::getpid())));
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_FALSE(processAlive(std::to_string(child)));
  for (const char* notANumber : {"", "12x", "-1", "99999999999"}) EXPECT_FALSE(processAlive(notANumber)) << notANumber;
  EXPECT_TRUE(locksUnsupported(ENOLCK));
  EXPECT_FALSE(locksUnsupported(EWOULDBLOCK));
}

}  // namespace
