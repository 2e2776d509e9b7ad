/*
 * Checks `config_settings_from_file` against a Settings.ini in a scratch folder. It covers the
 * defaults when no file exists and the values read from a UTF-16LE file. It also checks that
 * `remember_channel` and `remember_list` rewrite only their own keys and keep the file's encoding.
 */
#include "frontend/configurations/config_settings.h"

#include <gtest/gtest.h>

#include "core/ini_file.h"
#include "tests/frontend/configurations/config_rig.h"

using namespace zentrio::frontend;
using zentrio::IniFile;

TEST(ConfigSettings, ReadsItsKeysAndWritesThemBackKeepingTheRest) {
    fakes::ScratchDir dir;
    const std::string path = dir.file("Settings.ini");

    // No Settings.ini exists yet, so every field keeps its default.
    ConfigSettings none = config_settings_from_file(dir.folder());
    EXPECT_FALSE(none.file_exists);
    EXPECT_EQ(none.channel, -1);
    EXPECT_EQ(none.auto_open, 0);

    // A UTF-16 file with a non-ASCII path checks both the decoding and that the encoding survives
    // a rewrite.
    IniFile ini(IniFile::Encoding::Utf16LeBom);
    ini.write_string("General", "Work_Dir", "/home/u/Documents");
    ini.write_bool("General", "Auto_Open", true);
    ini.write_string("Configuration", "Last", "/home/u/chaînes.ini");
    ini.write_int("Configuration", "Channel", 3);
    ASSERT_TRUE(ini.save(path));

    ConfigSettings s = config_settings_from_file(dir.folder());
    EXPECT_TRUE(s.file_exists);
    EXPECT_EQ(s.last, "/home/u/chaînes.ini");
    EXPECT_EQ(s.channel, 3);
    EXPECT_EQ(s.auto_open, 1);
    EXPECT_EQ(s.user_folder, dir.folder());

    s.remember_channel(2);
    IniFile back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.encoding(), IniFile::Encoding::Utf16LeBom);
    EXPECT_EQ(back.read_int("Configuration", "Channel"), 2);
    EXPECT_EQ(back.read_string("General", "Work_Dir"), "/home/u/Documents");

    // Remembering a new list also resets Channel in the file to -1, while the General keys stay as
    // they were.
    s.remember_list("/tmp/other.ini");
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.read_string("Configuration", "Last"), "/tmp/other.ini");
    EXPECT_EQ(back.read_int("Configuration", "Channel"), -1);
    EXPECT_TRUE(back.read_bool("General", "Auto_Open"));
}
