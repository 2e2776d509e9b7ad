// NIT, BAT and SDT (EN 300 468) with their descriptors.
#include <array>

#include "core/ts_ids.h"
#include "present/dissect/dissect.h"
#include "present/dissect/field_lines.h"
#include "present/dissect/mpeg_descriptors.h"
#include "present/dissect/network_descriptors.h"

namespace zentrio {

namespace {

// Tag 0x40 takes the whole payload as the name. Tag 0x5B starts with a three-byte language code
// and a length byte, and only the first name in the payload is shown.
void NetworkName(DissectContext& ctx, uint8_t tag, DescriptorBytes payload, TreeNode* node) {
    Walker d(ctx, payload);
    std::span<const uint8_t> name = payload;
    if (tag == 0x5B) {
        const auto code = d.Take(3);
        const auto length = d.Read(8);
        if (!length) return;
        name = d.Take(*length);
        if (name.empty()) return;
        // A code whose first byte is zero gets no language line and is not passed to
        // SetLanguageCode.
        if (code[0] != 0) {
            SetLanguageCode(*ctx.text, code);
            d.AddOver(node, "ISO_639_language_code = " + Chars(code), code);
        }
    }
    if (name.empty()) return;
    const std::string text = DvbText(*ctx.text, name, false);
    d.AddOver(node, "network_name = " + text, name);
    // Only names from an actual-network NIT are kept in ctx.network_name; DissectNitBat sets
    // nit_actual before the descriptor loops run.
    if (ctx.nit_actual && !text.empty()) ctx.network_name = text;
}

void BouquetName(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    Walker d(ctx, payload);
    d.AddOver(node, "name = " + DvbText(*ctx.text, payload, false), payload);
}

// This T2 variant serves the transport loop only; the other loops route 0x7F to OtherExtension.
void T2Extension(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    ExtensionLines(ctx, payload, node, true);
}

void OtherExtension(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    ExtensionLines(ctx, payload, node, false);
}

void PrivateDataSpecifier(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    Walker d(ctx, payload);
    d.Field(node, "private_data_specifier", 32);
}

void ServiceDescriptor(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    // ReadService parses a whole descriptor, so the tag 0x48 and a length byte are put back in
    // front of the payload; a nonzero result adds no lines.
    std::vector<uint8_t> whole{0x48, static_cast<uint8_t>(payload.size())};
    whole.insert(whole.end(), payload.begin(), payload.end());
    DissectServiceInfo info;
    if (ReadService(whole, info) != 0 || !node) return;
    // Where each field lies in the payload: type, then two length-prefixed names.
    const size_t provider_at = 2;
    // Example: a 3-byte provider name sits at bytes 2 to 4, the service name length at byte 5, and
    // the service name from byte 6.
    const size_t name_length_at = provider_at + info.provider_name.size();
    Walker d(ctx, payload);
    const auto at = [&](size_t from, size_t n) { return payload.subspan(from, n); };
    d.AddOver(node,
              FieldText("service_type", info.service_type, ServiceTypeText(info.service_type)),
              at(0, 1));
    d.AddOver(node, FieldText("service_provider_name_length", info.provider_name.size()), at(1, 1));
    d.AddOver(node, "service_provider_name = " + DvbText(*ctx.text, info.provider_name, true),
              at(provider_at, info.provider_name.size()));
    d.AddOver(node, FieldText("service_name_length", info.service_name.size()),
              at(name_length_at, 1));
    d.AddOver(node, "service_name = " + DvbText(*ctx.text, info.service_name, true),
              at(name_length_at + 1, info.service_name.size()));
}

void CaIdentifier(DissectContext& ctx, uint8_t, DescriptorBytes payload, TreeNode* node) {
    Walker d(ctx, payload);
    // Each CA_system_id is two bytes; an odd trailing byte is not read.
    TreeNode* loop = d.Add(node, "CA_system_loops");
    while (d.remaining() >= 2) d.Field(loop, "CA_system_id", 16);
}

// Each table maps descriptor tags to handlers for one loop, and the same tag can map to different
// handlers in different loops, as 0x7F does.
constexpr DescriptorRoute kFirstLoopRoutes[] = {
    {0x40, NetworkName},    {0x5B, NetworkName},
    {0x47, BouquetName},    {0x49, CountryAvailabilityLines},
    {0x4A, LinkageLines},   {0x6C, CellListLines},
    {0x7F, OtherExtension},
};

constexpr DescriptorRoute kTransportRoutes[] = {
    {0x5A, TerrestrialDeliveryLines},
    {0x43, SatelliteDeliveryLines},
    {0x41, ServiceListLines},
    {0x5F, PrivateDataSpecifier},
    {0x83, LogicalChannelLines},
    {0x62, FrequencyListLines},
    {0x7F, T2Extension},
};

constexpr DescriptorRoute kServiceRoutes[] = {
    {0x48, ServiceDescriptor}, {0x49, CountryAvailabilityLines}, {0x50, ComponentLines},
    {0x53, CaIdentifier},      {0x7F, OtherExtension},
};

// Unknown tags fall back to a byte-list line in the first and service loops, while the transport
// loop keeps their payload unshown.
const DescriptorLoop kFirstLoop{kFirstLoopRoutes, DescriptorDataLine, "tag", DvbDescriptorText};
const DescriptorLoop kTransportLoop{kTransportRoutes, DescriptorDataUnshown, "tag",
                                    DvbDescriptorText};
const DescriptorLoop kServiceLoop{kServiceRoutes, DescriptorDataLine, "tag", DvbDescriptorText};

}  // namespace

void DissectNitBat(DissectContext& ctx, TreeNode* node, Bytes section, bool is_bat) {
    if (!node) return;
    auto [s, w] = StartSection(ctx, node, section, true);
    // Set before the descriptor loops so that NetworkName can tell an actual NIT; a BAT never
    // counts as one.
    ctx.nit_actual = !is_bat && !s.all.empty() && s.all[0] == kNitActualTableId;
    DissectSectionHeader(w, node);
    w.Field(node, is_bat ? "bouquet_id" : "network_id", 16);
    w.Field(node, "reserved", 2);
    DissectVersionAndNumbers(w, node);
    w.Field(node, "reserved_future_use", 4);
    const uint32_t first_length =
        w.Field(node, is_bat ? "bouquet_descriptors_length" : "network_descriptors_length", 12)
            .value_or(0);
    // The first descriptor loop gets a line and a sub-walker only when its 12-bit length was read
    // and is nonzero.
    if (w.ok() && first_length != 0) {
        TreeNode* group = w.Add(node, is_bat ? "bouquet_descriptors" : "network_descriptors");
        Walker loop = w.Sub(first_length, group);
        WalkDescriptors(loop, group, kFirstLoop);
    }
    w.Field(node, "reserved_future_use", 4);
    const uint32_t ts_length = w.Field(node, "transport_stream_loop_length", 12).value_or(0);
    if (w.ok() && ts_length != 0) {
        TreeNode* group = w.Add(node, "transport_stream_loop");
        Walker streams = w.Sub(ts_length, group);
        // Each transport stream entry takes six bytes (16 + 16 + 4 + 12 bits) before its
        // descriptors; an unreadable descriptor length ends the walk.
        while (streams.more()) {
            streams.Field(group, "transport_stream_id", 16);
            TreeNode* ts = streams.last();
            streams.Field(ts, "original_network_id", 16);
            if (const auto reserved = streams.Read(4))
                streams.AddValue(ts, "reserved_future_use = 15 [0xF]", *reserved);
            const auto length = streams.Field(ts, "transport_descriptor_length", 12);
            if (!length) break;
            TreeNode* descriptors = streams.Add(ts, "transport_descriptor");
            Walker loop = streams.Sub(*length, descriptors);
            WalkDescriptors(loop, descriptors, kTransportLoop);
        }
    }
    // AddCrc runs last, after every loop, using the section view returned by StartSection.
    AddCrc(ctx, node, s);
}

void DissectSdt(DissectContext& ctx, TreeNode* node, Bytes section) {
    if (!node) return;
    auto [s, w] = StartSection(ctx, node, section, true);
    DissectSectionHeader(w, node);
    w.Field(node, "transport_stream_id", 16);
    w.Field(node, "reserved", 2);
    DissectVersionAndNumbers(w, node);
    w.Field(node, "original_network_id", 16);
    w.Field(node, "reserved_future_use", 8);
    // The service_information line is given a parent only when the header was read without error.
    TreeNode* services = w.Add(w.ok() ? node : nullptr, "service_information");
    const auto presence = [](uint32_t v) { return std::string(v ? "present" : "not present"); };
    // Each service takes five bytes (16 + 6 + 1 + 1 + 3 + 1 + 12 bits) before its descriptor loop;
    // an unreadable loop length ends the walk.
    while (w.more()) {
        w.Field(services, "service_id", 16);
        TreeNode* service = w.last();
        w.Field(service, "reserved_future_use", 6);
        w.Field(service, "EIT_schedule_flag", 1, presence);
        w.Field(service, "EIT_present_following_flag", 1, presence);
        w.Field(service, "running_status", 3, RunningStatusText);
        w.Field(service, "free_CA_mode", 1, FreeCaText);
        const auto length = w.Field(service, "descriptors_loop_length", 12);
        if (!length) break;
        TreeNode* descriptors = w.Add(service, "descriptors_loop");
        Walker loop = w.Sub(*length, descriptors);
        WalkDescriptors(loop, descriptors, kServiceLoop);
    }
    AddCrc(ctx, node, s);
}

}  // namespace zentrio
