#include "common/iniFile.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "common/textFile.h"

using namespace mirvale;

TEST(IniFile, NamesIgnoreCaseAndFirstKeyCounts) {
  TIniFile ini;
  ini.loadFromText("; comment\r\n[Tx]\r\nKind = logic\r\nkind=phase\r\nTX_0=5\n[rx]\nchannel=2\n");
  EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"Tx", "rx"}));
  // The second entry, kind=phase, is the same key in another case, so it does not replace logic.
  EXPECT_EQ(ini.readString("TX", "KIND", ""), "logic");
  EXPECT_EQ(ini.readInteger("tx", "tx_0", -1), 5);
  EXPECT_EQ(ini.readInteger("RX", "Channel", 0), 2);
  EXPECT_FALSE(ini.valueExists("rx", "kind"));
  EXPECT_EQ(ini.readFloat("rx", "channel", 0), 2.0);
  EXPECT_EQ(ini.readInteger("rx", "missing", 7), 7);
}

// A folder of its own under the temporary folder, so that two test runs at
// once never write the same file; removed however the test ends.
struct TOwnTempFolder {
  TOwnTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirvale_ini_test_XXXXXX").string();
    // mkdtemp fills in the X's in place, so pattern then holds the real name; on failure path
    // stays empty, which the test asserts against.
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~TOwnTempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

TEST(IniFile, WritesAndReadsBack) {
  TOwnTempFolder dir;
  ASSERT_FALSE(dir.path.empty());
  std::string path = (dir.path / "a.ini").string();
  TIniFile ini;
  ini.writeString("General", "Name", "x");
  ini.writeFloat("General", "Value", 0.5);
  ini.writeBool("Other", "Flag", true);
  ini.writeString("general", "NAME", "y");
  ASSERT_TRUE(ini.saveToFile(path));
  TIniFile back(path);
  EXPECT_EQ(back.readString("GENERAL", "name", ""), "y");
  EXPECT_EQ(back.readString("General", "Value", ""), "0.5");
  EXPECT_TRUE(back.readBool("Other", "Flag", false));
  // The later write of NAME changed the value but kept the first spelling and position; true is
  // stored as 1, and a blank line parts the sections.
  EXPECT_EQ(readFileBytes(path).value(), "[General]\r\nName=y\r\nValue=0.5\r\n\r\n[Other]\r\nFlag=1\r\n");
}

// A linked file (nmr.ini kept in another folder) is written where the link
// points: the link stays a link and the target keeps its private mode.
TEST(IniFile, SavesThroughALinkKeepingTheTargetsMode) {
  TOwnTempFolder dir;
  ASSERT_FALSE(dir.path.empty());
  namespace fs = std::filesystem;
  fs::create_directories(dir.path / "kept");
  const fs::path target = dir.path / "kept" / "nmr.ini";
  ASSERT_TRUE(TIniFile().saveToFile(target.string()));
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path link = dir.path / "nmr.ini";
  fs::create_symlink("kept/nmr.ini", link);
  TIniFile ini;
  ini.writeInteger("MISC", "useGPIB", 1);
  ASSERT_TRUE(ini.saveToFile(link.string()));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readFileBytes(target.string()).value(), "[MISC]\r\nuseGPIB=1\r\n");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "kept"), fs::directory_iterator()), 1);
}

// 200 000 keys in one section read in a moment and right: the first of two
// keys that differ only in case counts, a deleted key leaves the others
// where they were, a new key goes to the end.
TEST(IniFile, TwoHundredThousandKeysInOneSection) {
  constexpr int kCount = 200000;
  std::string text = "[Big]\r\n";
  for (int i = 0; i < kCount; ++i) text += "key" + std::to_string(i) + "=" + std::to_string(3 * i) + "\r\n";
  text += "KEY7=again\r\n";
  TIniFile ini;
  ini.loadFromText(text);
  ASSERT_EQ(ini.readSection("big").size(), static_cast<std::size_t>(kCount));
  for (int i : {0, 7, 123456, kCount - 1}) EXPECT_EQ(ini.readInteger("BIG", "Key" + std::to_string(i), -1), 3 * i);
  ini.deleteKey("big", "key5");
  EXPECT_FALSE(ini.valueExists("big", "key5"));
  EXPECT_EQ(ini.readInteger("big", "key6", -1), 18);
  EXPECT_EQ(ini.readInteger("big", "key199999", -1), 3 * 199999);
  ini.writeString("big", "Key6", "changed");
  ini.writeString("big", "newKey", "last");
  const std::vector<std::string> keys = ini.readSection("big");
  ASSERT_EQ(keys.size(), static_cast<std::size_t>(kCount));
  EXPECT_EQ(keys[5], "key6");
  EXPECT_EQ(keys.back(), "newKey");
  EXPECT_EQ(ini.readString("big", "KEY6", ""), "changed");
}
