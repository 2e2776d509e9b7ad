/*
 * Checks ConfigurationList against ini files written to the system temp folder. The tests cover
 * loading by the Count key with missing channel sections and rejecting an absurd Count. They also
 * cover saving and reloading, keeping keys and sections that are not channels, and refusing to
 * write over a file the loader cannot read. Paths come from temp_file, so files stay between runs
 * and are overwritten only when content is given.
 */
#include "frontend/configurations/configuration_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace zentrio::frontend;

namespace {
// Writes the content only when it is non-empty, in binary so the "\r\n" endings reach the file as
// given. An empty call just names a path for a later save.
std::string temp_file(const std::string& name, const std::string& content = {}) {
    const auto p = std::filesystem::temp_directory_path() / ("zentrio_cfg_" + name);
    if (!content.empty()) std::ofstream(p, std::ios::binary) << content;
    return p.string();
}
}  // namespace

TEST(ConfigurationList, MissingSectionsLoadEmptyAndCountlessFilesChangeNothing) {
    const auto path = temp_file("gap.ini",
                                "[Configuration]\r\nCount=3\r\n[Channel_1]\r\nName=One\r\n"
                                "Standard=DVB-T\r\nFrequency=474.000 MHz\r\n[Channel_3]\r\n"
                                "Name=Three\r\nFlags=VH\r\n");
    ConfigurationList l;
    // Count=3 makes three entries even though Channel_2 is absent; the gap loads as an empty
    // entry.
    ASSERT_TRUE(l.load(path));
    ASSERT_EQ(l.entries.size(), 3u);
    EXPECT_EQ(l.entries[0].sub[ConfigEntry::Frequency], "474.000 MHz");
    EXPECT_EQ(l.entries[1].caption, "");
    EXPECT_EQ(l.entries[2].sub[ConfigEntry::Flags], "VH");

    const auto no_count = temp_file("nocount.ini", "[Channel_1]\r\nName=X\r\n");
    // A file with no Configuration count loads as success, yet leaves the previous three entries
    // in place.
    ASSERT_TRUE(l.load(no_count));
    EXPECT_EQ(l.entries.size(), 3u);
    std::string error;
    const auto absurd = temp_file("absurd.ini", "[Configuration]\r\nCount=999999999\r\n");
    // An oversized Count fails the load, and the error names the key.
    EXPECT_FALSE(l.load(absurd, &error));
    EXPECT_NE(error.find("Count"), std::string::npos);
}

TEST(ConfigurationList, SavesAndReloadsAndAnEmptyListWritesAnEmptyFile) {
    ConfigurationList l;
    // Each entry has seven sub fields, which must read back unchanged.
    l.entries.push_back(
        {"Mux 1", {"DVB-T2", "474.000 MHz", "8 MHz", "-45 dBm", "87 %", "100 %", "T2-Base"}});
    l.entries.push_back(
        {"Astra", {"DVB-S2", "1178.000 MHz", "27.50 Mbps", "-40 dBm", "90 %", "95 %", "HL"}});
    const auto path = temp_file("save.ini");
    ASSERT_TRUE(l.save(path));
    ConfigurationList back;
    ASSERT_TRUE(back.load(path));
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(back.entries[1].caption, "Astra");
    EXPECT_EQ(back.entries[1].sub, l.entries[1].sub);

    ConfigurationList empty;
    // An empty list writes a zero-byte file over the previous one.
    ASSERT_TRUE(empty.save(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(ConfigurationList, SaveKeepsWhatTheUserWroteBesideTheChannels) {
    const auto path = temp_file("kept.ini",
                                "; my channels\r\n[Configuration]\r\nCount=3\r\nOwner=me\r\n"
                                "[Channel_1]\r\nName=One\r\nNote=roof aerial\r\n"
                                "[Channel_2]\r\nName=Two\r\n[Channel_3]\r\nName=Three\r\n"
                                "[Site]\r\nCity=Lyon\r\n");
    ConfigurationList l;
    ASSERT_TRUE(l.load(path));
    // Drops the third channel and renames the first before saving over the same file.
    l.entries.resize(2);
    l.entries[0].caption = "First";
    ASSERT_TRUE(l.save(path));
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* kept :
         {"; my channels", "Owner=me", "Note=roof aerial", "[Site]", "City=Lyon"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    EXPECT_NE(text.find("Count=2"), std::string::npos);
    EXPECT_NE(text.find("Name=First"), std::string::npos);
    EXPECT_EQ(text.find("Channel_3"), std::string::npos);  // past the new count
    ConfigurationList back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.entries.size(), 2u);

    // Emptied: the channels go, the rest stays.
    ConfigurationList none;
    // Saving an empty list over that file removes every channel section but keeps the other keys.
    ASSERT_TRUE(none.save(path));
    ConfigurationList reread;
    ASSERT_TRUE(reread.load(path));
    EXPECT_TRUE(reread.entries.empty());
    std::ifstream again(path, std::ios::binary);
    const std::string rest((std::istreambuf_iterator<char>(again)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(rest.find("Owner=me"), std::string::npos);
    EXPECT_EQ(rest.find("Channel_"), std::string::npos);
}

TEST(ConfigurationList, AFileThatCannotBeReadIsNotWrittenOver) {
    // Five bytes that the loader rejects.
    const auto path = temp_file("broken.ini", std::string("\xFF\xFE[\0C", 5));
    ConfigurationList l;
    l.entries.push_back({"One", {}});
    std::string error;
    EXPECT_FALSE(l.save(path, &error));
    EXPECT_NE(error.find("left as it is"), std::string::npos);
    // The failed save leaves the file at its original five bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 5u);
}
