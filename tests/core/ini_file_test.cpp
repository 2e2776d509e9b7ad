#include "core/ini_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

using zentrio::IniFile;

namespace {
std::vector<uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}
}  // namespace

TEST(IniFile, Utf16LeWithBomRoundTripsAndKeepsOrder) {
    IniFile ini(IniFile::Encoding::Utf16LeBom);
    ini.write_string("Main", "UserPath", "/home/\xC3\xA9t\xC3\xA9");  // non-ASCII survives
    ini.write_bool("Main", "Autostart", true);
    ini.write_int("Zeta", "Count", 42);
    ini.write_string("Alpha", "Key", "v");
    const auto raw = ini.serialize();
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(raw[0], 0xFF);
    EXPECT_EQ(raw[1], 0xFE);
    EXPECT_EQ(raw[2], '[');
    EXPECT_EQ(raw[3], 0);

    IniFile back;
    ASSERT_TRUE(back.parse(raw));
    EXPECT_EQ(back.encoding(), IniFile::Encoding::Utf16LeBom);
    EXPECT_EQ(back.sections(), (std::vector<std::string>{"Main", "Zeta", "Alpha"}));
    EXPECT_EQ(back.read_string("main", "userpath"), "/home/\xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(back.read_bool("Main", "Autostart"));
    EXPECT_EQ(back.read_string("Main", "Autostart"), "1");
    EXPECT_EQ(back.read_int("Zeta", "Count"), 42);
    EXPECT_EQ(back.serialize(), raw);
}

TEST(IniFile, Utf8KeepsCommentsAndUntouchedKeysAndErasesSections) {
    const std::string text =
        "; channel list\r\n[One]\r\nFreq=474000\r\n# note\r\nBW=8\r\n\r\n[Two]\r\nFreq=0x10\r\n";
    IniFile ini;
    ASSERT_TRUE(ini.parse(bytes(text)));
    EXPECT_EQ(ini.encoding(), IniFile::Encoding::Utf8);
    EXPECT_EQ(ini.read_int("Two", "Freq"), 16);
    EXPECT_EQ(ini.line_of("One", "BW"), 5);
    ini.write_string("One", "Mod", "QAM64");  // new key after the last key, before the blank line
    ini.erase_section("Two");
    const auto out = ini.serialize();
    EXPECT_EQ(std::string(out.begin(), out.end()),
              "; channel list\r\n[One]\r\nFreq=474000\r\n# note\r\nBW=8\r\nMod=QAM64\r\n\r\n");
}

TEST(IniFile, Utf8BomAndBadValuesAndBrokenFiles) {
    IniFile ini;
    ASSERT_TRUE(ini.parse(bytes("\xEF\xBB\xBF[S]\nA=12x\nB= yes \nC=-7\n")));
    EXPECT_EQ(ini.encoding(), IniFile::Encoding::Utf8Bom);
    EXPECT_EQ(ini.read_int("S", "A", -1), -1);
    EXPECT_EQ(ini.read_int("S", "C"), -7);
    EXPECT_EQ(ini.read_int("S", "Missing", 5), 5);
    EXPECT_FALSE(ini.read_bool("S", "B"));
    EXPECT_EQ(ini.read_string("S", "B"), "yes");

    std::string error;
    const std::vector<uint8_t> odd = {0xFF, 0xFE, '[', 0, 'S'};
    EXPECT_FALSE(ini.parse(odd, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(ini.sections().empty());
}

TEST(IniFile, SavesAtomicallyAndLoadsMissingFileAsEmpty) {
    const auto dir = std::filesystem::temp_directory_path() / "zentrio_ini_test";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "Settings.ini").string();
    std::filesystem::remove(path);
    IniFile ini(IniFile::Encoding::Utf16LeBom);
    ASSERT_TRUE(ini.load(path));
    EXPECT_TRUE(ini.sections().empty());
    ini.write_string("Main", "Key", "Value");
    ASSERT_TRUE(ini.save(path));
    IniFile back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.read_string("Main", "Key"), "Value");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    std::string error;
    EXPECT_FALSE(ini.save((dir / "no/such/dir/x.ini").string(), &error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(dir);
}
