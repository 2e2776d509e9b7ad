/*
 * Tests ReadServiceDescriptor, which checks a service_descriptor's tag and lengths and copies
 * service_type and both name fields, undecoded, into a service_info. Descriptor builds a
 * well-formed descriptor from strings. The tests cover each result code, the largest descriptor a
 * one-byte length allows, the output left unchanged on failure, and every truncated prefix of a
 * good descriptor.
 */
#include "present/text/service_descriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zentrio;

namespace {

// d[1] is written last because descriptor_length counts everything after the tag and length bytes:
// 1 + 1 + provider + 1 + name. Names of 3 and 12 bytes give 18, in a 20-byte vector.
std::vector<uint8_t> Descriptor(uint8_t tag, uint8_t type, const std::string& provider,
                                const std::string& name) {
    std::vector<uint8_t> d = {tag, 0, type, static_cast<uint8_t>(provider.size())};
    d.insert(d.end(), provider.begin(), provider.end());
    d.push_back(static_cast<uint8_t>(name.size()));
    d.insert(d.end(), name.begin(), name.end());
    d[1] = static_cast<uint8_t>(d.size() - 2);
    return d;
}

// Copies the span into a string so name fields compare with literals; the bytes stay raw, not
// decoded.
std::string Text(std::span<const uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

}  // namespace

// A null or empty input is Missing, and a lone tag byte or a length beyond the bytes given is
// NoPayload. A length below 3, too small for the type and both name lengths, is TooShort. Names
// must fit inside descriptor_length, but spare bytes after them are accepted.
TEST(ReadServiceDescriptor, ResultCodes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int code;
    };
    const Case cases[] = {
        {"complete", Descriptor(0x48, 0x19, "ARD", "Das Erste HD"), kServiceDescriptorOk},
        {"empty names", {0x48, 0x03, 0x01, 0x00, 0x00}, kServiceDescriptorOk},
        {"bytes after the names", {0x48, 0x05, 0x01, 0x00, 0x00, 0xAA, 0xBB}, kServiceDescriptorOk},
        {"nothing", {}, kServiceDescriptorMissing},
        {"other tag", {0x47, 0x03, 0x01, 0x00, 0x00}, kServiceDescriptorWrongTag},
        {"length 0", {0x48, 0x00}, kServiceDescriptorTooShort},
        {"length 2", {0x48, 0x02, 0x01, 0x00}, kServiceDescriptorTooShort},
        {"length 3", {0x48, 0x03, 0x01, 0x00, 0x00}, kServiceDescriptorOk},
        {"tag only", {0x48}, kServiceDescriptorNoPayload},
        {"payload cut", {0x48, 0x05, 0x01, 0x00, 0x00, 0xAA}, kServiceDescriptorNoPayload},
        // service_name_length would lie past the descriptor
        {"provider too long", {0x48, 0x03, 0x01, 0x01, 'A'}, kServiceDescriptorBadNameLengths},
        {"provider fills it", {0x48, 0x04, 0x01, 0x01, 'A', 0x00}, kServiceDescriptorOk},
        {"name one too long",
         {0x48, 0x04, 0x01, 0x00, 0x02, 'A'},
         kServiceDescriptorBadNameLengths},
        {"name fills it", {0x48, 0x05, 0x01, 0x00, 0x02, 'A', 'B'}, kServiceDescriptorOk},
        {"both too long", {0x48, 0x04, 0x01, 0xFF, 'A', 'B'}, kServiceDescriptorBadNameLengths},
    };
    for (const Case& c : cases) {
        service_info info;
        // An empty vector passes nullptr, so the Missing case also covers a null pointer.
        EXPECT_EQ(
            ReadServiceDescriptor(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size(), info),
            c.code)
            << c.what;
    }
}

// The provider's 0x05 selector stays in the copy and counts in its length of 4: nothing is decoded
// here.
TEST(ReadServiceDescriptor, FieldsAreCopiedUndecoded) {
    const auto d = Descriptor(0x48, 0x19,
                              "\x05"
                              "ARD",
                              "Das Erste HD");
    service_info info;
    ASSERT_EQ(ReadServiceDescriptor(d.data(), d.size(), info), kServiceDescriptorOk);
    EXPECT_EQ(info.service_type, 0x19);
    EXPECT_EQ(info.service_provider_name_length, 4);
    EXPECT_EQ(Text(info.provider_name()),
              "\x05"
              "ARD");
    EXPECT_EQ(info.service_name_length, 12);
    EXPECT_EQ(Text(info.name()), "Das Erste HD");
}

// Names totalling 252 bytes give descriptor_length 255, the largest a length byte holds, and a
// 257-byte descriptor; each split of that total must be read in full.
TEST(ReadServiceDescriptor, LongestNamesFit) {
    for (const auto& [provider, name] :
         {std::pair{252, 0}, std::pair{0, 252}, std::pair{126, 126}}) {
        const auto d = Descriptor(0x48, 0x01, std::string(provider, 'p'), std::string(name, 'n'));
        ASSERT_EQ(d.size(), 257u);
        service_info info;
        ASSERT_EQ(ReadServiceDescriptor(d.data(), d.size(), info), kServiceDescriptorOk);
        EXPECT_EQ(Text(info.provider_name()), std::string(provider, 'p'));
        EXPECT_EQ(Text(info.name()), std::string(name, 'n'));
    }
}

// A read that fails on name lengths leaves service_type and the name exactly as the earlier good
// read set them.
TEST(ReadServiceDescriptor, FailureLeavesTheOutputAlone) {
    const auto good = Descriptor(0x48, 0x02, "P", "Radio");
    service_info info;
    ASSERT_EQ(ReadServiceDescriptor(good.data(), good.size(), info), kServiceDescriptorOk);
    const uint8_t bad[] = {0x48, 0x05, 0x01, 0x00, 0x09, 'A', 'B'};
    EXPECT_EQ(ReadServiceDescriptor(bad, sizeof bad, info), kServiceDescriptorBadNameLengths);
    EXPECT_EQ(info.service_type, 0x02);
    EXPECT_EQ(Text(info.name()), "Radio");
}

TEST(ReadServiceDescriptor, NeverReadsPastTheGivenBytes) {
    // Every prefix of a good descriptor is refused without touching the rest.
    const auto d = Descriptor(0x48, 0x01, "Provider", "Service");
    // Sizes run from 0 up to one byte short of the whole descriptor. Each prefix gets its own
    // exactly sized vector, so any read past available goes outside that vector's storage.
    for (size_t available = 0; available < d.size(); ++available) {
        const std::vector<uint8_t> prefix(d.begin(), d.begin() + available);
        service_info info;
        EXPECT_NE(ReadServiceDescriptor(prefix.data(), prefix.size(), info), kServiceDescriptorOk)
            << available;
    }
}
