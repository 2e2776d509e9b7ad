/*
 * Exercises IniFile from both sides: writing entries and serializing them, parsing bytes back, and
 * loading and saving real files in temporary directories. The encoding is detected on parse from
 * the leading bytes and kept. Text the writes do not touch, such as comments, blank lines and CRLF
 * endings, comes back as it was. Loading tells a missing file apart from one that exists but
 * cannot be read or decoded.
 */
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
    // The UTF-16LE byte order mark is followed by '[' as a two-byte little-endian unit.
    EXPECT_EQ(raw[0], 0xFF);
    EXPECT_EQ(raw[1], 0xFE);
    EXPECT_EQ(raw[2], '[');
    EXPECT_EQ(raw[3], 0);

    // No encoding is given here, so the BOM has to be recognised from the bytes.
    IniFile back;
    ASSERT_TRUE(back.parse(raw));
    EXPECT_EQ(back.encoding(), IniFile::Encoding::Utf16LeBom);
    // Sections keep the order they were first written in; they are not sorted.
    EXPECT_EQ(back.sections(), (std::vector<std::string>{"Main", "Zeta", "Alpha"}));
    // Section and key lookups ignore case, and the UTF-8 bytes survive the trip through UTF-16.
    EXPECT_EQ(back.read_string("main", "userpath"), "/home/\xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(back.read_bool("Main", "Autostart"));
    EXPECT_EQ(back.read_string("Main", "Autostart"), "1");
    EXPECT_EQ(back.read_int("Zeta", "Count"), 42);
    // Serializing the parsed file again gives the same bytes.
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
    // Erasing removes the [Two] header and all its keys, while the blank line before it stays, as
    // the expected text shows.
    ini.erase_section("Two");
    const auto out = ini.serialize();
    EXPECT_EQ(std::string(out.begin(), out.end()),
              "; channel list\r\n[One]\r\nFreq=474000\r\n# note\r\nBW=8\r\nMod=QAM64\r\n\r\n");
}

TEST(IniFile, Utf8BomAndBadValuesAndBrokenFiles) {
    IniFile ini;
    ASSERT_TRUE(ini.parse(bytes("\xEF\xBB\xBF[S]\nA=12x\nB= yes \nC=-7\n")));
    EXPECT_EQ(ini.encoding(), IniFile::Encoding::Utf8Bom);
    // 12x is not a whole number, so the given default comes back rather than 12.
    EXPECT_EQ(ini.read_int("S", "A", -1), -1);
    EXPECT_EQ(ini.read_int("S", "C"), -7);
    EXPECT_EQ(ini.read_int("S", "Missing", 5), 5);
    // The value is trimmed to yes, for which read_bool gives false.
    EXPECT_FALSE(ini.read_bool("S", "B"));
    EXPECT_EQ(ini.read_string("S", "B"), "yes");

    std::string error;
    const std::vector<uint8_t> odd = {0xFF, 0xFE, '[', 0, 'S'};
    // These are five bytes: a UTF-16LE BOM and then an odd count of three, which cannot form whole
    // units.
    EXPECT_FALSE(ini.parse(odd, &error));
    EXPECT_FALSE(error.empty());
    // The failed parse also drops the section that the earlier successful parse had.
    EXPECT_TRUE(ini.sections().empty());
}

TEST(IniFile, SavesAtomicallyAndLoadsMissingFileAsEmpty) {
    const auto dir = std::filesystem::temp_directory_path() / "zentrio_ini_test";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "Settings.ini").string();
    std::filesystem::remove(path);
    IniFile ini(IniFile::Encoding::Utf16LeBom);
    // A file that does not exist loads as an empty document and counts as success.
    ASSERT_TRUE(ini.load(path));
    EXPECT_TRUE(ini.sections().empty());
    ini.write_string("Main", "Key", "Value");
    ASSERT_TRUE(ini.save(path));
    IniFile back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.read_string("Main", "Key"), "Value");
    std::string error;
    // Saving into a directory that does not exist fails and fills the error text.
    EXPECT_FALSE(ini.save((dir / "no/such/dir/x.ini").string(), &error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(dir);
}

TEST(IniFile, OnlyAMissingFileIsMissing) {
    const auto dir = std::filesystem::temp_directory_path() / "zentrio_ini_load";
    std::filesystem::remove_all(dir);
    // A directory takes the file's name, so the path exists yet cannot be read as a file.
    std::filesystem::create_directories(dir / "Settings.ini");  // exists, cannot be read
    auto write = [&dir](const char* name, const std::vector<uint8_t>& b) {
        const auto p = dir / name;
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        return p.string();
    };
    struct Case {
        std::string path;
        IniFile::LoadResult expected;
    };
    const Case cases[] = {
        {(dir / "none.ini").string(), IniFile::LoadResult::Missing},
        {(dir / "Settings.ini").string(), IniFile::LoadResult::Failed},
        {write("odd.ini", {0xFF, 0xFE, '[', 0, 'S'}), IniFile::LoadResult::Failed},
        // A lone surrogate would come back as a replacement character.
        {write("surrogate.ini", {0xFF, 0xFE, 'A', 0, '=', 0, 0x00, 0xD8, '\r', 0}),
         IniFile::LoadResult::Failed},
        {write("good.ini", {'[', 'S', ']', '\n', 'A', '=', '1', '\n'}),
         IniFile::LoadResult::Loaded},
    };
    for (const Case& c : cases) {
        IniFile ini;
        std::string error;
        // Among these cases only the nonexistent path gives Missing; the directory, the odd byte
        // count and the lone 0xD800 surrogate all give Failed.
        EXPECT_EQ(ini.load_file(c.path, &error), c.expected) << c.path;
        // The error text is filled exactly when the result is Failed, and load() reports success
        // for Missing as well as Loaded.
        EXPECT_EQ(error.empty(), c.expected != IniFile::LoadResult::Failed) << c.path;
        EXPECT_EQ(ini.load(c.path), c.expected != IniFile::LoadResult::Failed) << c.path;
    }
    std::filesystem::remove_all(dir);
}

TEST(IniFile, SaveKeepsPermissionsAndLinksAndLeavesNoTemporary) {
    namespace fs = std::filesystem;
    const auto dir = fs::temp_directory_path() / "zentrio_ini_save";
    fs::remove_all(dir);
    fs::create_directories(dir / "dotfiles");
    const fs::path real = dir / "dotfiles" / "Settings.ini";
    const fs::path link = dir / "Settings.ini";
    IniFile ini;
    ini.write_string("Main", "Key", "one");
    ASSERT_TRUE(ini.save(real.string()));
    // A newly created file gets owner read-write plus group and others read.
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(real, link);

    ini.write_string("Main", "Key", "two");
    // Saving through the symlink rewrites its target while keeping the link and the target's
    // narrowed permissions.
    ASSERT_TRUE(ini.save(link.string()));
    EXPECT_TRUE(fs::is_symlink(link));  // still a link, its target rewritten
    IniFile back;
    ASSERT_TRUE(back.load(real.string()));
    EXPECT_EQ(back.read_string("Main", "Key"), "two");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Only the files themselves: no temporary left behind.
    size_t files = 0;
    // symlink_status keeps the link from counting as the regular file it points to, so a count of
    // one means no temporary was left.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        files += fs::symlink_status(e.path()).type() == fs::file_type::regular;
    EXPECT_EQ(files, 1u);
    fs::remove_all(dir);
}
