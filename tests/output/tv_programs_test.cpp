/*
 * Tests the programme list helpers: how service types are classed, which services are listed, the
 * text of a list entry, reading its number back, and merging services into a list without
 * duplicates.
 */
#include "output/tv/tv_programs.h"

#include <gtest/gtest.h>

using namespace zentrio;

TEST(TvPrograms, ClassesOfServiceTypes) {
    for (uint8_t t : {0x01, 0x11, 0x16, 0x19, 0x1F, 0x20})
        EXPECT_EQ(service_class(t), ServiceClass::Television) << int(t);
    for (uint8_t t : {0x02, 0x07, 0x0A}) EXPECT_EQ(service_class(t), ServiceClass::Radio) << int(t);
    EXPECT_EQ(service_class(0x0C), ServiceClass::Data);
    for (uint8_t t : {0x00, 0x03, 0x0B, 0x21, 0xFF})
        EXPECT_EQ(service_class(t), ServiceClass::Other) << int(t);
}

TEST(TvPrograms, OnlyClearTelevisionAndRadioAreListed) {
    // With 0x0E in the third field the service is still listed; with 0x01 it is not.
    EXPECT_TRUE(service_listed({1, 0x01, 0x00, "TV"}));
    EXPECT_TRUE(service_listed({2, 0x02, 0x0E, "Radio"}));  // running status bits do not matter
    EXPECT_FALSE(service_listed({3, 0x01, 0x01, "Scrambled"}));
    EXPECT_FALSE(service_listed({4, 0x0C, 0x00, "Data"}));
    EXPECT_FALSE(service_listed({5, 0x80, 0x00, "Private"}));
}

TEST(TvPrograms, EntryTextsAndTheirNumbers) {
    // The number is given in uppercase hex without padding, then in decimal.
    EXPECT_EQ(programme_entry("Rai 1", 3401), "Rai 1 (0xD49, 3401)");
    EXPECT_EQ(programme_entry("", 1), " (0x1, 1)");
    EXPECT_EQ(entry_program_number("Rai 1 (0xD49, 3401)"), 3401);
    // The first comma counts, even in a name.
    EXPECT_EQ(entry_program_number("A, B (0x2, 2)"), std::nullopt);
    EXPECT_EQ(entry_program_number("no number"), std::nullopt);
    const std::vector<std::string> list = {"A (0x1, 1)", "B (0x2, 2)"};
    EXPECT_EQ(entry_index(list, 2), 1);
    EXPECT_EQ(entry_index(list, 3), -1);
}

TEST(TvPrograms, ServicesAreMergedOnceInTheirOrder) {
    // The player reported B first; the services then bring A and B again.
    std::vector<std::string> list = {"B (0x2, 2)"};
    const std::vector<ServiceEntry> services = {
        {1, 0x01, 0, "A"}, {2, 0x01, 0, "B"}, {3, 0x01, 1, "C scrambled"}, {4, 0x0C, 0, "D data"}};
    // Adds the listed services that are not already present, in the services' order, and returns
    // whether it added any; C and D are left out as unlisted.
    EXPECT_TRUE(merge_service_entries(list, services));
    EXPECT_EQ(list, (std::vector<std::string>{"B (0x2, 2)", "A (0x1, 1)"}));
    EXPECT_FALSE(merge_service_entries(list, services));
}
