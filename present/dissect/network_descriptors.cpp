/*
 * Turns DVB network, delivery and service descriptor payloads into labelled tree lines. Each
 * handler walks the payload with a Walker that reads bit fields in order and adds lines under the
 * node. Pick turns coded values into text from short tables and gives a default text for codes
 * past a table's end. Nested loops are read through a sub-walker made from the loop's length field
 * and parented to the loop's line. Several handlers first check the payload size against the fixed
 * layout and add nothing when it does not fit.
 */
#include "present/dissect/network_descriptors.h"

#include <array>
#include <string_view>

#include "present/dissect/text_adapters.h"

namespace zentrio {

namespace {

// Text of a code from a short table; codes past its end take `rest`.
template <size_t N>
std::string Pick(const std::array<std::string_view, N>& texts, uint32_t code,
                 std::string_view rest = "reserved for future use") {
    // Example: code 6 in the five-entry code-rate table returns `rest`, by default "reserved for
    // future use".
    return std::string(code < N ? texts[code] : rest);
}

std::string Hz(uint32_t field) {
    // Frequency fields count units of 10 Hz; widening to 64 bits keeps a full 32-bit field from
    // overflowing, so 47400000 gives "474000000 Hz".
    return std::to_string(uint64_t(field) * 10) + " Hz";
}

// BCD digits with a "." after the third one.
std::string BcdNumber(std::span<const uint8_t> bytes, size_t digits) {
    std::string s;
    for (uint8_t b : bytes) s += Bcd(b);
    // Digits past `digits` are dropped; eight digits 01192000 become 011.92000, and four digits
    // 0192 become 019.2.
    s.resize(std::min(s.size(), digits));
    if (s.size() > 3) s.insert(3, ".");
    return s;
}

constexpr std::array<std::string_view, 5> kCodeRates{"1/2", "2/3", "3/4", "5/6", "7/8"};
constexpr std::array<std::string_view, 4> kConstellations{"QPSK", "16-QAM", "64-QAM", "Reserved"};

}  // namespace

void CountryAvailabilityLines(DissectContext& ctx, uint8_t, DescriptorBytes payload,
                              TreeNode* node) {
    Walker d(ctx, payload);
    d.Field(node, "country_availability_flag", 1);
    d.Field(node, "reserved_future_use", 7);
    // The first byte holds the two flag fields, so a payload of only that byte gets no loop line;
    // 1 or 2 bytes left after the last whole 3-byte code are not read.
    if (!d.ok() || payload.size() <= 1) return;
    TreeNode* loop = d.Add(node, "country_code_loop");
    while (d.remaining() >= 3) d.Add(loop, "country_code = " + Chars(d.Take(3)));
}

void LinkageLines(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    // Three 16-bit ids and linkage_type need seven bytes; shorter payloads add nothing.
    if (payload.size() < 7) return;
    Walker d(ctx, payload);
    d.Field(node, "transport_stream_id", 16);
    d.Field(node, "original_network_id", 16);
    d.Field(node, "service_id", 16);
    const uint32_t type = d.Field(node, "linkage_type", 8, [](uint32_t v) {
                               return LinkageTypeText(uint8_t(v));
                           }).value_or(0);
    // Type-specific fields nest under the linkage_type line; `counted` tracks the bytes the known
    // layout covers, so whatever follows becomes private data.
    TreeNode* typed = d.last();
    size_t counted = 7;
    // Hand-over: one byte of hand-over_type, reserved and origin_type plus a 16-bit id, counted as
    // three bytes; code 0 reads initial_service_id and codes 1 to 3 read network_id.
    if (type == 0x08) {
        static constexpr std::array<std::string_view, 4> kHandOver{
            "reserved for future use",
            "DVB hand-over to an identical service in a neighbouring country",
            "DVB hand-over to a local variation of the same service",
            "DVB hand-over to an associated service"};
        const uint32_t hand_over = d.Field(typed, "hand-over_type", 4, [](uint32_t v) {
                                        return Pick(kHandOver, v);
                                    }).value_or(0);
        d.Field(typed, "reserved_future_use", 3);
        d.Field(typed, "origin_type", 1, [](uint32_t v) { return std::string(v ? "SDT" : "NIT"); });
        if (hand_over == 0)
            d.Field(typed, "initial_service_id", 16);
        else if (hand_over <= 3)
            d.Field(typed, "network_id", 16);
        counted += 3;
    } else if (type == 0x0D) {
        d.Field(typed, "target_event_id", 16);
        d.Field(typed, "target_listed", 1);
        d.Field(typed, "event_simulcast", 1);
        d.Field(typed, "reserved", 6);
        counted += 3;
    } else if (type >= 0x0E && type <= 0x1F) {
        // The loop length byte gets a line only when it is nonzero; counted covers the seven fixed
        // bytes, this byte and the loop, so loop_length 5 gives 13.
        const uint32_t loop_length = d.Read(8).value_or(0);
        counted = 8 + loop_length;
        if (loop_length != 0) {
            d.Add(typed, FieldText("loop_length", loop_length));
            Walker loop = d.Sub(loop_length, typed);
            while (loop.more()) {
                loop.Field(typed, "target_event_id", 16);
                TreeNode* event = loop.last();
                loop.Field(event, "target_listed", 1);
                loop.Field(event, "event_simulcast", 1);
                // link_type texts depend on the linkage type: 0x0E uses four texts and 0x0F two
                // (its codes 2 and 3 fall to the default), while other types in the range always
                // read as reserved.
                loop.Field(event, "link_type", 2, [type](uint32_t v) {
                    static constexpr std::array<std::string_view, 4> k0E{
                        "SD", "HD", "frame compatible plano-stereoscopic H.264/AVC",
                        "service compatible plano-stereoscopic MVC"};
                    static constexpr std::array<std::string_view, 2> k0F{
                        "UHD", "service frame compatible plano-stereoscopic"};
                    if (type == 0x0E) return Pick(k0E, v);
                    if (type == 0x0F) return Pick(k0F, v);
                    return std::string("reserved for future use");
                });
                const uint32_t id_type =
                    loop.Field(event, "target_id_type", 2,
                               [](uint32_t v) {
                                   static constexpr std::array<std::string_view, 4> kIdTypes{
                                       "use transport_stream_id", "use target_transport_stream_id",
                                       "match any transport_stream_id (wildcard)",
                                       "use user_defined_id"};
                                   return Pick(kIdTypes, v);
                               })
                        .value_or(0);
                const uint32_t onid_flag =
                    loop.Field(event, "original_network_id_flag", 1).value_or(0);
                const uint32_t sid_flag = loop.Field(event, "service_id_flag", 1).value_or(0);
                // target_id_type 3 replaces every other target id with user_defined_id. Otherwise
                // each 16-bit id is read only when type 1 or its flag asks for it, and these ids
                // go under the linkage_type line, not the event line.
                if (id_type == 3) {
                    loop.Field(typed, "user_defined_id", 16);
                } else {
                    if (id_type == 1) loop.Field(typed, "target_transport_stream_id", 16);
                    if (onid_flag) loop.Field(typed, "target_original_network_id", 16);
                    if (sid_flag) loop.Field(typed, "target_service_id", 16);
                }
            }
        }
    }
    // Example: type 0x0D with a 12-byte payload has counted 10, so two private_data lines follow,
    // each spanning its own byte.
    if (payload.size() > counted) {
        const auto rest = payload.subspan(counted);
        TreeNode* group = d.Add(node, "private_data_bytes (" + std::to_string(rest.size()) + ")");
        for (size_t i = 0; i < rest.size(); ++i)
            d.AddOver(group, FieldText("private_data", rest[i]), rest.subspan(i, 1));
    }
}

void CellListLines(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    Walker d(ctx, payload);
    // Each cell takes ten bytes (16 + 16 + 16 + 12 + 12 + 8 bits); the subcell loop length has no
    // line, and a failed read of it ends the walk.
    while (d.more()) {
        d.Field(node, "cell_id", 16);
        TreeNode* cell = d.last();
        d.Field(cell, "cell_latitude", 16);
        d.Field(cell, "cell_longitude", 16);
        d.Field(cell, "cell_extent_of_latitude", 12);
        d.Field(cell, "cell_extent_of_longitude", 12);
        const auto loop_length = d.Read(8);
        if (!loop_length) break;
        Walker sub = d.Sub(*loop_length, cell);
        // Each subcell takes eight bytes (8 + 16 + 16 + 12 + 12 bits).
        while (sub.more()) {
            sub.Field(cell, "cell_id_extension", 8);
            TreeNode* subcell = sub.last();
            sub.Field(subcell, "subcell_latitude", 16);
            sub.Field(subcell, "subcell_longitude", 16);
            sub.Field(subcell, "subcell_extent_of_latitude", 12);
            sub.Field(subcell, "subcell_extent_of_longitude", 12);
        }
    }
}

namespace {

// Called after the extension tag byte has been read, so `length` is the whole payload size. With
// that tag, plp_id and T2_system_id fill the first four bytes, and a payload under five bytes has
// nothing more.
void T2DeliveryLines(Walker& d, size_t length, TreeNode* node) {
    d.Field(node, "plp_id", 8);
    d.Field(node, "T2_system_id", 16);
    if (length < 5) return;
    d.Field(node, "SISO/MISO", 2, [](uint32_t v) {
        static constexpr std::array<std::string_view, 2> k{"SISO", "MISO"};
        return Pick(k, v);
    });
    d.Field(node, "bandwidth", 4, [](uint32_t v) {
        static constexpr std::array<std::string_view, 6> k{"8 MHz", "7 MHz",  "6 MHz",
                                                           "5 MHz", "10 MHz", "1,712 MHz"};
        return Pick(k, v);
    });
    d.Field(node, "reserved_future_use", 2);
    d.Field(node, "guard_interval", 3, [](uint32_t v) {
        static constexpr std::array<std::string_view, 7> k{"1/32",  "1/16",   "1/8",   "1/4",
                                                           "1/128", "19/128", "19/256"};
        return Pick(k, v);
    });
    d.Field(node, "transmission_mode", 3, [](uint32_t v) {
        static constexpr std::array<std::string_view, 6> k{"2k mode", "8k mode",  "4k mode",
                                                           "1k mode", "16k mode", "32k mode"};
        return Pick(k, v);
    });
    d.Field(node, "other_frequency_flag", 1);
    // tfs_flag chooses each cell's frequency layout: when set, a length-prefixed loop of 32-bit
    // frequencies follows; when clear, a single 32-bit centre_frequency follows with no length.
    const uint32_t tfs =
        d.Field(node, "tfs_flag", 1, [](uint32_t v) {
             return std::string(v ? "TFS arrangement in place" : "No TFS arrangement in place");
         }).value_or(0);
    while (d.more()) {
        d.Field(node, "cell_id", 16);
        TreeNode* cell = d.last();
        if (tfs) {
            const uint32_t loop_length = d.Field(cell, "frequency_loop_length", 8).value_or(0);
            TreeNode* loop = d.Add(d.ok() ? cell : nullptr, "frequency_loop");
            Walker freqs = d.Sub(loop_length, loop);
            // Only whole four-byte frequencies are shown; a shorter tail inside the loop is not
            // read.
            while (freqs.remaining() >= 4)
                freqs.Add(loop, "centre_frequency = " + Hz(freqs.Read(32).value_or(0)));
        } else if (const auto f = d.Read(32)) {
            d.Add(cell, "centre_frequency = " + Hz(*f));
        }
        const uint32_t sub_length = d.Field(cell, "subcell_info_loop_length", 8).value_or(0);
        // A zero length or a failed read moves straight on to the next cell without a subcell loop
        // line.
        if (!d.ok() || sub_length == 0) continue;
        TreeNode* loop = d.Add(cell, "subcell_info_loop");
        Walker subs = d.Sub(sub_length, loop);
        // Entries are five bytes (an 8-bit extension and a 32-bit frequency); sub_length 11 gives
        // two entries and one unread byte.
        for (uint32_t i = 0; i < sub_length / 5; ++i) {
            subs.Field(loop, "cell_id_extension", 8);
            if (const auto f = subs.Read(32)) subs.Add(loop, "transposer_frequency = " + Hz(*f));
        }
    }
}

}  // namespace

// The first payload byte is the extension tag. Only when T2 delivery is asked for and the tag is
// 0x04 are the fields decoded; otherwise the remaining bytes become one byte-list line.
void ExtensionLines(DissectContext& ctx, DescriptorBytes payload, TreeNode* node,
                    bool t2_delivery) {
    Walker d(ctx, payload);
    const auto ext = d.Field(node, "descriptor_tag_extension", 8,
                             [](uint32_t v) { return ExtensionDescriptorText(uint8_t(v)); });
    if (!ext) return;
    if (t2_delivery && *ext == 0x04) {
        T2DeliveryLines(d, payload.size(), node);
        return;
    }
    d.AddOver(node, "descriptor_tag_extension_data = " + ByteList(payload.subspan(1)),
              payload.subspan(1));
}

void TerrestrialDeliveryLines(DissectContext& ctx, uint8_t, DescriptorBytes payload,
                              TreeNode* node) {
    // The fields fill eleven bytes (88 bits), so payloads of ten bytes or less add nothing.
    if (payload.size() <= 10) return;
    Walker d(ctx, payload);
    if (const auto f = d.Read(32)) d.Add(node, "centre_frequency = " + Hz(*f));
    d.Field(node, "bandwidth", 3, [](uint32_t v) {
        static constexpr std::array<std::string_view, 4> k{"8 MHz", "7 MHz", "6 MHz", "5 MHz"};
        return Pick(k, v);
    });
    d.Field(node, "priority", 1,
            [](uint32_t v) { return std::string(v ? "HP (high priority)" : "LP (low priority)"); });
    d.Field(node, "Time_Slicing_indicator", 1);
    d.Field(node, "MPE-FEC_indicator", 1);
    if (d.Read(2)) d.Add(node, "reserved_future_use = 3 [0x3]");
    d.Field(node, "constellation", 2, [](uint32_t v) { return Pick(kConstellations, v); });
    d.Field(node, "hierarchy_information", 3, [](uint32_t v) {
        static constexpr std::array<std::string_view, 8> k{"non-hierarchical, native interleaver",
                                                           "α = 1, native interleaver",
                                                           "α = 2, native interleaver",
                                                           "α = 4, native interleaver",
                                                           "non-hierarchical, in-depth interleaver",
                                                           "α = 1, in-depth interleaver",
                                                           "α = 2, in-depth interleaver",
                                                           "α = 4, in-depth interleaver"};
        return Pick(k, v);
    });
    // One text lambda serves both code rate fields; codes 5 to 7 take the default text.
    const auto rate = [](uint32_t v) { return Pick(kCodeRates, v); };
    d.Field(node, "code_rate_HP_stream", 3, rate);
    d.Field(node, "code_rate_LP_stream", 3, rate);
    d.Field(node, "guard_interval", 2, [](uint32_t v) {
        static constexpr std::array<std::string_view, 4> k{"1/32", "1/16", "1/8", "1/4"};
        return Pick(k, v);
    });
    d.Field(node, "transmission_mode", 2, [](uint32_t v) {
        static constexpr std::array<std::string_view, 4> k{"2k mode", "8k mode", "4k mode",
                                                           "reserved"};
        return Pick(k, v);
    });
    d.Field(node, "other_frequency_flag", 1);
    if (d.Read(32)) d.Add(node, "reserved_future_use = 4294967295 [0xFFFFFFFF]");
}

void SatelliteDeliveryLines(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    // west_east_flag, polarization, roll_off, modulation_system and modulation_type.
    constexpr size_t kModulationByte = 6;
    // Layout: four BCD bytes of frequency, two of orbital position, the byte at kModulationByte,
    // then four bytes holding symbol rate and FEC_inner.
    Walker d(ctx, payload);
    const auto frequency = d.Take(4);
    if (!d.ok()) return;
    d.Add(node, "frequency = " + BcdNumber(frequency, 8) + " GHz");
    const auto position = d.Take(2);
    if (!d.ok()) return;
    d.Add(node, "orbital_position = " + BcdNumber(position, 4) + " deg");
    const auto bracketed = [](std::string s) { return "(" + s + ")"; };
    d.Field(node, "west_east_flag", 1,
            [&](uint32_t v) { return bracketed(v ? "eastern position" : "western position"); });
    d.Field(node, "polarization", 2, [&](uint32_t v) {
        static constexpr std::array<std::string_view, 4> k{
            "linear - horizontal", "linear - vertical", "Circular - left", "Circular - right"};
        return bracketed(Pick(k, v));
    });
    // roll_off and modulation_system are read before either line is added, because roll_off's
    // meaning depends on the system bit that follows it. With DVB-S2 it is a roll-off factor;
    // otherwise it is a reserved zero field. Both lines span the modulation byte.
    const auto roll_off = d.Read(2);
    const auto system = d.Read(1);
    if (!roll_off || !system) return;
    if (*system == 1) {
        static constexpr std::array<std::string_view, 4> k{"α = 0,35", "α = 0,25", "α = 0,20",
                                                           "reserved"};
        d.AddOver(node, FieldText("roll_off", *roll_off, bracketed(Pick(k, *roll_off))),
                  payload.subspan(kModulationByte, 1));
    } else {
        d.AddOver(node, FieldText("reserved_zero_future_use", *roll_off),
                  payload.subspan(kModulationByte, 1));
    }
    d.AddOver(node,
              FieldText("modulation_system", *system, bracketed(*system ? "DVB-S2" : "DVB-S")),
              payload.subspan(kModulationByte, 1));
    d.Field(node, "modulation_type", 2, [&](uint32_t v) {
        static constexpr std::array<std::string_view, 4> k{"Auto", "QPSK", "8PSK",
                                                           "16-QAM (n/a for DVB-S2)"};
        return bracketed(Pick(k, v));
    });
    const auto rate = d.Take(4);
    if (!d.ok()) return;
    // Seven digits leave out the low nibble of the last rate byte, which is read next as
    // FEC_inner.
    d.Add(node, "symbol_rate = " + BcdNumber(rate, 7) + " Ms/s");
    // Value 15 means no convolutional coding; 10 to 14 fall to the default text.
    const uint32_t fec = rate[3] & 0x0F;
    static constexpr std::array<std::string_view, 10> kFec{
        "not defined",         "1/2 conv. code rate", "2/3 conv. code rate", "3/4 conv. code rate",
        "5/6 conv. code rate", "7/8 conv. code rate", "8/9 conv. code rate", "3/5 conv. code rate",
        "4/5 conv. code rate", "9/10 conv. code rate"};
    d.AddOver(
        node,
        FieldText("FEC_inner", fec, bracketed(fec == 15 ? "no conv. coding" : Pick(kFec, fec))),
        rate.subspan(3, 1));
}

void ServiceListLines(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    // Entries are three bytes (a 16-bit id and an 8-bit type); an empty payload, a size not a
    // multiple of three, or more than 64 entries (e.g. 195 bytes) adds nothing.
    if (payload.empty() || payload.size() % 3 != 0 || payload.size() / 3 > 64) return;
    Walker d(ctx, payload);
    TreeNode* loop = d.Add(node, "service_loop");
    while (d.more()) {
        d.Field(loop, "service_id", 16);
        d.Field(d.last(), "service_type", 8,
                [](uint32_t v) { return ServiceTypeText(uint8_t(v)); });
    }
}

void LogicalChannelLines(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    // Entries are four bytes (16 + 1 + 5 + 10 bits); other sizes add nothing.
    if (payload.size() < 4 || payload.size() % 4 != 0) return;
    Walker d(ctx, payload);
    TreeNode* loop = d.Add(node, "service_loop");
    while (d.more()) {
        d.Field(loop, "service_id", 16);
        TreeNode* service = d.last();
        d.Field(service, "visible_service_flag", 1,
                [](uint32_t v) { return std::string(v ? "yes" : "no"); });
        d.Field(service, "reserved", 5);
        d.Field(service, "logical_channel_number", 10);
    }
}

void FrequencyListLines(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    // One coding_type byte is followed by 32-bit frequencies: 9 bytes pass with two frequencies,
    // while 8 bytes add nothing.
    if (payload.size() < 5 || (payload.size() - 1) % 4 != 0) return;
    Walker d(ctx, payload);
    if (d.Read(6)) d.Add(node, "reserved = 63 [0x3F]");
    d.Field(node, "coding_type", 2, [](uint32_t v) {
        static constexpr std::array<std::string_view, 4> k{"not defined", "satellite", "cable",
                                                           "terrestrial"};
        return Pick(k, v);
    });
    TreeNode* loop = d.Add(node, "service_loop");
    while (d.more()) d.Field(loop, "centre_frequency", 32);
}

void ComponentLines(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    // Six fixed bytes come first: the content, type and tag bytes and a three-character language
    // code; the rest is text.
    if (payload.size() < 6) return;
    Walker d(ctx, payload);
    d.Field(node, "stream_content_ext", 4);
    d.Field(node, "stream_content", 4);
    d.Field(node, "component_type", 8);
    d.Field(node, "component_tag", 8);
    const auto code = d.Take(3);
    // SetLanguageCode updates ctx.text before DvbText is given that same state.
    SetLanguageCode(*ctx.text, code);
    d.Add(node, "ISO_639_language_code = " + Chars(code));
    // The text takes every byte left after the fixed fields.
    d.Add(node, "text_char = " + DvbText(*ctx.text, d.reader().rest(), false));
}

}  // namespace zentrio
