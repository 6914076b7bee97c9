/*
 * Checks line splitting, whole-file and piecewise atomic writes, path splitting and case-blind
 * name lookup against real files. The tests that touch the disk each work in a folder of their own
 * under the temporary folder, cleared at the start because a failed ASSERT returns before the
 * final removal. Counting directory entries is how they detect a temporary file left behind.
 */
#include "common/textFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace mirvale;
namespace fs = std::filesystem;

TEST(TextFile, SplitsEveryKindOfLineEnd) {
  // "\r\n" counts as one line end, so no empty line appears between a and b.
  EXPECT_EQ(splitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  // An empty line in the middle is kept, but the final line end does not start another line.
  EXPECT_EQ(splitLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(splitLines("").empty());
}

TEST(TextFile, AtomicWriteKeepsTheOldFileOnFailure) {
  auto dir = fs::temp_directory_path() / "mirvale_textfile_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string path = (dir / "x.txt").string();
  ASSERT_TRUE(writeTextLines(path, {"one", "two"}));
  // Each line, the last included, is ended with "\r\n".
  EXPECT_EQ(readFileBytes(path).value(), "one\r\ntwo\r\n");
  std::string error;
  EXPECT_FALSE(writeFileAtomic((dir / "missing" / "y.txt").string(), "z", &error));
  EXPECT_NE(error.find("y.txt"), std::string::npos);
  // The one entry is x.txt: the failed write neither left a temporary here nor created the missing
  // folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

TEST(TextFile, PiecewiseWriterReplacesTheFileOnlyWhenCommitted) {
  auto dir = fs::temp_directory_path() / "mirvale_piecewise_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "data.bin").string();
  ASSERT_TRUE(writeFileAtomic(path, "old"));
  {
    // Dropped half way: the old file stays and no temporary is left.
    TAtomicFileWriter out(path);
    out.write("new, but");
  }
  EXPECT_EQ(readFileBytes(path).value(), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  TAtomicFileWriter out(path);
  out.write("ab");
  out.write(std::string(100000, 'c'));
  ASSERT_TRUE(out.commit());
  EXPECT_EQ(readFileBytes(path).value(), "ab" + std::string(100000, 'c'));

  // An unwritable target does not fail in the constructor or in write; the failure surfaces at
  // commit, with the file name in the error text.
  TAtomicFileWriter nowhere((dir / "missing" / "y.bin").string());
  nowhere.write("z");
  std::string error;
  EXPECT_FALSE(nowhere.commit(&error));
  EXPECT_NE(error.find("y.bin"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

TEST(TextFile, PathPieces) {
  EXPECT_EQ(directoryOf("/a/b/c.ppg"), "/a/b/");
  EXPECT_EQ(fileNameOf("/a/b/c.ppg"), "c.ppg");
  EXPECT_EQ(directoryOf("c.ppg"), "");
  EXPECT_EQ(replaceExtension("/a/run.txt", ".ch1"), "/a/run.ch1");
  // The dot belongs to the folder a.b, so the extension is appended to run instead of cutting the
  // path there.
  EXPECT_EQ(replaceExtension("/a.b/run", ".ch2"), "/a.b/run.ch2");
}

TEST(TextFile, ResolvesNamesThatDifferOnlyInCase) {
  auto dir = fs::temp_directory_path() / "mirvale_case_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "gates.ini") << "x";
  std::string d = dir.string() + "/";
  EXPECT_EQ(resolveNameNoCase(d, "GATES.INI"), d + "gates.ini");
  EXPECT_EQ(resolveNameNoCase(d, "gates.ini"), d + "gates.ini");
  // Without a match the name comes back as asked for, still joined to the folder.
  EXPECT_EQ(resolveNameNoCase(d, "OTHER.INI"), d + "OTHER.INI");
  fs::remove_all(dir);
}
