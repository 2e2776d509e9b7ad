// AIT (TS 102 809) and the SFN mega-frame initialisation packet (TS 101 191).
#include <array>
#include <cstdio>

#include "present/dissect/dissect.h"
#include "present/dissect/field_lines.h"
#include "present/dissect/mpeg_descriptors.h"

namespace zentrio {

namespace {

// Returns texts[code] when code indexes the table, otherwise `rest`. For example, code_rate 5 with
// its five-entry table gives "reserved for future use".
template <size_t N>
std::string Pick(const std::array<std::string_view, N>& texts, uint32_t code,
                 std::string_view rest) {
    return std::string(code < N ? texts[code] : rest);
}

// Each application profile takes 5 bytes (16 + 8 + 8 + 8 bits), so the profile count is
// profiles_length / 5. A length of 12 gives two profiles, and the 2 bytes left over stay unread
// inside the sub-walker. The flags, priority and labels that follow go under the profiles group,
// or under the descriptor when there are none.
void ApplicationDescriptor(DissectContext& ctx, uint8_t, DescriptorBytes p, TreeNode* node) {
    Walker d(ctx, p);
    const uint32_t profiles_length = d.Field(node, "application_profiles_length", 8).value_or(0);
    // If the length byte could not be read, no later field is attempted.
    if (!d.ok()) return;
    // Without profiles the remaining lines go under the descriptor itself.
    TreeNode* under = node;
    if (profiles_length != 0) {
        under = d.Add(node, "application_profiles");
        Walker profiles = d.Sub(profiles_length, under);
        for (uint32_t i = 0; i < profiles_length / 5; ++i) {
            profiles.Field(under, "application_profile", 16);
            // The line Field just added becomes the parent, so the three version bytes nest under
            // their profile.
            TreeNode* profile = profiles.last();
            profiles.Field(profile, "version.major", 8);
            profiles.Field(profile, "version.minor", 8);
            profiles.Field(profile, "version.micro", 8);
        }
    }
    d.Field(under, "service_bound_flag", 1);
    d.Field(under, "visibility", 2, [](uint32_t v) {
        static constexpr std::array<std::string_view, 4> k{"NOT_VISIBLE_ALL", "NOT_VISIBLE_USERS",
                                                           "reserved_future_use", "VISIBLE_ALL"};
        return Pick(k, v, "");
    });
    d.Field(under, "reserved_future_use", 5);
    d.Field(under, "application_priority", 8);
    // Every byte left after the priority is a one-byte label, shown as one line each.
    if (d.more()) {
        TreeNode* labels = d.Add(under, "transport_protocol_labels");
        while (d.more()) d.Field(labels, "transport_protocol_label", 8);
    }
}

// Each entry is a 3-byte language code, a length byte, and that many name bytes. The loop stops
// when a whole code cannot be taken or the length cannot be read.
void ApplicationName(DissectContext& ctx, uint8_t, DescriptorBytes p, TreeNode* node) {
    Walker d(ctx, p);
    TreeNode* group = d.Add(node, "application_profiles");
    while (d.more()) {
        const auto code = d.Take(3);
        if (!d.ok()) break;
        char hex[32];
        // Each code byte is printed in %X, so bytes 0x41 0x42 0x43 give " [0x414243]".
        std::snprintf(hex, sizeof hex, " [0x%X%X%X]", code[0], code[1], code[2]);
        // The language goes onto the shared text state before DvbText reads it below, so the name
        // is decoded with this entry's code.
        SetLanguageCode(*ctx.text, code);
        TreeNode* entry = d.Add(group, "ISO_639_language_code = " + Chars(code) + hex);
        const auto length = d.Field(entry, "application_name_length", 8);
        if (!length) break;
        const auto name = d.Take(*length);
        d.Add(entry, "application_name = " + DvbText(*ctx.text, name, false));
    }
}

// Three bytes hold protocol_id and the label. For protocol 3 with more bytes after those, a
// length-prefixed selector follows, then URL extensions that are recorded without lines. Any other
// protocol shows the rest as raw bytes.
void TransportProtocol(DissectContext& ctx, uint8_t, DescriptorBytes p, TreeNode* node) {
    Walker d(ctx, p);
    const auto protocol = d.Field(node, "protocol_id", 16,
                                  [](uint32_t v) { return TransportProtocolText(uint16_t(v)); });
    d.Field(node, "transport_protocol_label", 8);
    if (!d.ok()) return;
    // If protocol_id could not be read, the optional does not equal 3, and the raw-bytes branch is
    // taken.
    if (protocol == 3u && p.size() > 3) {
        const auto length = d.Read(8).value_or(0);
        d.Add(node, "selector = " + Chars(d.Take(length)));
        // The URL extensions have no lines; they are kept beside the descriptor's.
        const uint32_t count = d.more() ? d.Unshown(node, "URL_extension_count", 8).value_or(0) : 0;
        // Bounded by the bytes left as well as the count, so an overstated count ends at the
        // descriptor's end.
        for (uint32_t i = 0; i < count && d.more(); ++i) {
            const auto extension = d.Unshown(node, "URL_extension_length", 8);
            if (!extension) break;
            d.UnshownBytes(node, "URL_extension_byte", *extension);
        }
    } else {
        d.Add(node, "selector_bytes = " + ByteList(d.reader().rest()));
    }
}

// Extensions are numbered from 1 in their labels. The walk ends at the stated count, at the end of
// the data, or at a length byte that cannot be read.
void BoundaryDescriptor(DissectContext& ctx, uint8_t, DescriptorBytes p, TreeNode* node) {
    Walker d(ctx, p);
    const uint32_t count = d.Field(node, "boundary_extension_count", 8).value_or(0);
    for (uint32_t i = 1; i <= count && d.more(); ++i) {
        TreeNode* ext = d.Add(node, "boundary_extension_" + std::to_string(i));
        const auto length = d.Field(ext, "boundary_extension_length", 8);
        if (!length) break;
        d.Add(ext, "boundary_extension = " + Chars(d.Take(*length)));
    }
}

// The whole payload is the path, and the line spans all of p.
void InitialPath(DissectContext& ctx, uint8_t, DescriptorBytes p, TreeNode* node) {
    Walker d(ctx, p);
    d.AddOver(node, "initial_path = " + Chars(p), p);
}

// Dissectors for the application loop's tags. The common loop below has no routes and names its
// tags with the MPEG table instead.
constexpr DescriptorRoute kApplicationRoutes[] = {
    {0x00, ApplicationDescriptor}, {0x01, ApplicationName},    {0x02, TransportProtocol},
    {0x15, InitialPath},           {0x17, BoundaryDescriptor},
};
const DescriptorLoop kApplicationLoop{kApplicationRoutes, DescriptorDataLine, "tag",
                                      AitDescriptorText};
const DescriptorLoop kCommonLoop{{}, DescriptorDataLine, "tag", MpegDescriptorText};

// Codes 1 to 8 are named; 0 and anything above 8 give reserved_future_use.
std::string ControlCodeText(uint32_t v) {
    static constexpr std::array<std::string_view, 9> k{"reserved_future_use",
                                                       "AUTOSTART",
                                                       "PRESENT",
                                                       "DESTROY",
                                                       "KILL",
                                                       "PREFETCH",
                                                       "REMOTE",
                                                       "DISABLED",
                                                       "PLAYBACK_AUTOSTART"};
    return Pick(k, v, "reserved_future_use");
}

// Milliseconds of a 100 ns count, "1,677.7215".
std::string MsText(uint32_t units) {
    // 10,000 units of 100 ns make one millisecond. The 24-bit maximum, 16,777,215, gives the
    // example above, with every unit still visible in four decimals.
    return GroupedFixed(units / 1e4, 4) + " ms";
}

}  // namespace

// After the section header and version fields, the common descriptors are walked inside a
// sub-walker bounded by their length. Then comes the application loop, where each application has
// 9 bytes of fixed fields before its own descriptor loop. The CRC line comes last, from the
// section start s.
void DissectAit(DissectContext& ctx, TreeNode* node, Bytes section) {
    if (!node) return;
    auto [s, w] = StartSection(ctx, node, section, true);
    DissectSectionHeader(w, node);
    w.Field(node, "test_application_flag", 1);
    w.Field(node, "application_type", 15,
            [](uint32_t v) { return ApplicationTypeText(uint16_t(v)); });
    w.Field(node, "reserved", 2);
    DissectVersionAndNumbers(w, node);
    w.Field(node, "reserved_future_use", 4);
    const uint32_t common_length = w.Field(node, "common_descriptors_length", 12).value_or(0);
    // The common group appears only when its length was read and is not zero.
    if (w.ok() && common_length != 0) {
        TreeNode* group = w.Add(node, "common_descriptors");
        Walker loop = w.Sub(common_length, group);
        WalkDescriptors(loop, group, kCommonLoop);
    }
    w.Field(node, "reserved_future_use", 4);
    const auto apps_length = w.Field(node, "application_loop_length", 12);
    if (apps_length) {
        TreeNode* apps = w.Add(node, "applications");
        Walker loop = w.Sub(*apps_length, apps);
        while (loop.more()) {
            loop.Field(apps, "organisation_id", 32);
            TreeNode* app = loop.last();
            loop.Field(app, "application_id", 16);
            loop.Field(app, "application_control_code", 8, ControlCodeText);
            loop.Field(app, "reserved_future_use", 4);
            const auto length = loop.Field(app, "application_descriptors_loop_length", 12);
            // An unreadable loop length ends the walk of the applications.
            if (!length) break;
            // An empty descriptor loop adds no group, and the next application starts.
            if (*length == 0) continue;
            TreeNode* group = loop.Add(app, "application_descriptors");
            Walker descriptors = loop.Sub(*length, group);
            WalkDescriptors(descriptors, group, kApplicationLoop);
        }
    }
    AddCrc(ctx, node, s);
}

void DissectMip(DissectContext& ctx, TreeNode* node, Bytes mip) {
    if (!node) return;
    // The copy ends with the CRC, section_length bytes after that field.
    if (mip.size() >= 6) mip = mip.first(std::min<size_t>(mip.size(), 6 + mip[5]));
    // Whole only when the copy is exactly 6 + section_length bytes and holds at least a 4-byte
    // CRC. The walker then stops before the CRC, which is shown separately at the end.
    const bool whole = mip.size() >= 6 + 4 && mip.size() == size_t(6) + mip[5];
    BeginSection(ctx, node, mip);
    node->facts().truncated = !whole;
    Walker w(ctx, whole ? mip.first(mip.size() - 4) : mip);
    w.Field(node, "transport_packet_header", 32);
    // Read rather than Field, so that id 0 can be given its name.
    if (const auto id = w.Read(8))
        w.AddValue(node,
                   *id == 0 ? FieldText("synchronization_id", 0, "SFN synchronization")
                            : FieldText("synchronization_id", *id),
                   *id);
    w.Field(node, "section_length", 8);
    w.Field(node, "pointer", 16);
    w.Field(node, "periodic_flag", 1);
    w.Field(node, "future_use", 15);
    const auto stamp = w.Field(node, "synchronization_time_stamp", 24, MsText);
    w.Field(node, "maximum_delay", 24, MsText);
    // When Push reports true, the three latest entries are compared. Differing steps count a
    // MipTimingError, but only when ctx.etr is set.
    if (stamp && ctx.mip_history.Push(*stamp / 1e4)) {
        const MipHistory& h = ctx.mip_history;
        if (MipTimingStepsDiffer(h.at(0), h.at(1), h.at(2)) && ctx.etr)
            ctx.etr->increment(Etr::MipTimingError);
    }
    w.Field(node, "constellation", 2, [](uint32_t v) {
        static constexpr std::array<std::string_view, 4> k{"QPSK", "16-QAM", "64-QAM", "Reserved"};
        return Pick(k, v, "");
    });
    w.Field(node, "hierarchy_interleaving", 3, [](uint32_t v) {
        static constexpr std::array<std::string_view, 8> k{"non hierarchical, native interleaver",
                                                           "α = 1, native interleaver",
                                                           "α = 2, native interleaver",
                                                           "α = 4, native interleaver",
                                                           "non hierarchical, in-depth interleaver",
                                                           "α = 1, in-depth interleaver",
                                                           "α = 2, in-depth interleaver",
                                                           "α = 4, in-depth interleaver"};
        return Pick(k, v, "");
    });
    w.Field(node, "code_rate", 3, [](uint32_t v) {
        static constexpr std::array<std::string_view, 5> k{"1/2", "2/3", "3/4", "5/6", "7/8"};
        return Pick(k, v, "reserved for future use");
    });
    w.Field(node, "guard_interval", 2, [](uint32_t v) {
        static constexpr std::array<std::string_view, 4> k{"1/32", "1/16", "1/8", "1/4"};
        return Pick(k, v, "");
    });
    w.Field(node, "transmission_mode", 2, [](uint32_t v) {
        static constexpr std::array<std::string_view, 4> k{"2K mode", "8K mode", "4K mode",
                                                           "reserved"};
        return Pick(k, v, "");
    });
    w.Field(node, "bandwidth", 2, [](uint32_t v) {
        static constexpr std::array<std::string_view, 4> k{"7 MHz", "8 MHz", "6 MHz", "5 MHz"};
        return Pick(k, v, "");
    });
    w.Field(node, "priority", 1,
            [](uint32_t v) { return std::string(v ? "HP-High Priority" : "LP-Low Priority"); });
    w.Field(node, "DVB-H_signalling", 2);
    char line[64];
    // These two are written as raw lines in their own "name= value" format, not as fields.
    if (const auto future = w.Read(15)) {
        std::snprintf(line, sizeof line, "future_use= %u [0x%X]", *future, *future);
        w.Add(node, line);
    }
    if (const auto length = w.Read(8)) {
        std::snprintf(line, sizeof line, "individual_addressing_length= %u [0x%X]", *length,
                      *length);
        w.Add(node, line);
    }
    // The CRC is built big-endian from the last four bytes, so 12 34 56 78 gives 0x12345678. The
    // tail walker reads 32 bits so that the line spans those bytes.
    if (whole) {
        const auto c = mip.last(4);
        const uint32_t crc =
            uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3];
        Walker tail(ctx, c);
        tail.Read(32);
        tail.AddValue(node, CrcText(crc), crc);
    }
}

}  // namespace zentrio
