/*
 * Checks how ini text is parsed, looked up and written back, down to the exact bytes saved.
 */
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
