// NIT, BAT and SDT (EN 300 468) with their descriptors.
#include <array>

#include "present/dissect/dissect.h"
#include "present/dissect/field_lines.h"
#include "present/dissect/mpeg_descriptors.h"
#include "present/dissect/network_descriptors.h"

namespace zentrio {

namespace {

std::string DvbTagCaption(uint8_t tag) {
    return FieldText("tag", tag, DvbDescriptorText(tag));
}

void AddCrc(TextTree& tree, TreeNode* node, const SectionBytes& s) {
    if (node && s.crc) tree.AddTreeNode(node, CrcText(*s.crc));
}

void NetworkName(DissectContext& ctx, uint8_t tag, DescriptorBytes payload, TreeNode* node,
                 bool nit_actual) {
    Walker d(ctx.tree, payload);
    std::span<const uint8_t> name = payload;
    if (tag == 0x5B) {
        const auto code = d.Take(3);
        const auto length = d.Read(8);
        if (!length) return;
        name = d.Take(*length);
        if (name.empty()) return;
        if (code[0] != 0) {
            SetLanguageCode(*ctx.text, code);
            d.Add(node, "ISO_639_language_code = " + Chars(code));
        }
    }
    if (name.empty()) return;
    const std::string text = DvbText(*ctx.text, name, false);
    d.Add(node, "network_name = " + text);
    if (nit_actual && !text.empty()) ctx.network_name = text;
}

void FirstLoopDescriptor(DissectContext& ctx, uint8_t tag, DescriptorBytes payload, TreeNode* node,
                         bool nit_actual) {
    switch (tag) {
        case 0x40:
        case 0x5B:
            NetworkName(ctx, tag, payload, node, nit_actual);
            break;
        case 0x47:
            if (node) ctx.tree.AddTreeNode(node, "name = " + DvbText(*ctx.text, payload, false));
            break;
        case 0x49:
            CountryAvailabilityLines(ctx.tree, payload, node);
            break;
        case 0x4A:
            LinkageLines(ctx.tree, payload, node);
            break;
        case 0x6C:
            CellListLines(ctx.tree, payload, node);
            break;
        case 0x7F:
            ExtensionLines(ctx.tree, payload, node, false);
            break;
        default:
            DescriptorDataLine(ctx.tree, payload, node);
            break;
    }
}

void TransportDescriptor(DissectContext& ctx, uint8_t tag, DescriptorBytes payload,
                         TreeNode* node) {
    switch (tag) {
        case 0x5A:
            TerrestrialDeliveryLines(ctx.tree, payload, node);
            break;
        case 0x43:
            SatelliteDeliveryLines(ctx.tree, payload, node);
            break;
        case 0x41:
            ServiceListLines(ctx.tree, payload, node);
            break;
        case 0x5F:
            if (Walker d(ctx.tree, payload); true) d.Field(node, "private_data_specifier", 32);
            break;
        case 0x83:
            LogicalChannelLines(ctx.tree, payload, node);
            break;
        case 0x62:
            FrequencyListLines(ctx.tree, payload, node);
            break;
        case 0x7F:
            ExtensionLines(ctx.tree, payload, node, true);
            break;
        default:
            break;
    }
}

void ServiceDescriptor(DissectContext& ctx, DescriptorBytes payload, TreeNode* node) {
    std::vector<uint8_t> whole{0x48, static_cast<uint8_t>(payload.size())};
    whole.insert(whole.end(), payload.begin(), payload.end());
    DissectServiceInfo info;
    if (ReadService(whole, info) != 0 || !node) return;
    TextTree& t = ctx.tree;
    t.AddTreeNode(node,
                  FieldText("service_type", info.service_type, ServiceTypeText(info.service_type)));
    t.AddTreeNode(node, FieldText("service_provider_name_length", info.provider_name.size()));
    t.AddTreeNode(node, "service_provider_name = " + DvbText(*ctx.text, info.provider_name, true));
    t.AddTreeNode(node, FieldText("service_name_length", info.service_name.size()));
    t.AddTreeNode(node, "service_name = " + DvbText(*ctx.text, info.service_name, true));
}

void ServiceLoopDescriptor(DissectContext& ctx, uint8_t tag, DescriptorBytes payload,
                           TreeNode* node) {
    switch (tag) {
        case 0x48:
            ServiceDescriptor(ctx, payload, node);
            break;
        case 0x49:
            CountryAvailabilityLines(ctx.tree, payload, node);
            break;
        case 0x50:
            ComponentLines(ctx, payload, node);
            break;
        case 0x53: {
            Walker d(ctx.tree, payload);
            TreeNode* loop = d.Add(node, "CA_system_loops");
            while (d.remaining() >= 2) d.Field(loop, "CA_system_id", 16);
            break;
        }
        case 0x7F:
            ExtensionLines(ctx.tree, payload, node, false);
            break;
        default:
            DescriptorDataLine(ctx.tree, payload, node);
            break;
    }
}

}  // namespace

void DissectNitBat(DissectContext& ctx, TreeNode* node, Bytes section, bool is_bat) {
    if (!node) return;
    const SectionBytes s = SplitSection(section, true);
    const bool nit_actual = !is_bat && !s.all.empty() && s.all[0] == 0x40;
    Walker w(ctx.tree, s.body);
    DissectSectionHeader(w, node);
    w.Field(node, is_bat ? "bouquet_id" : "network_id", 16);
    w.Field(node, "reserved", 2);
    DissectVersionAndNumbers(w, node);
    w.Field(node, "reserved_future_use", 4);
    const uint32_t first_length =
        w.Field(node, is_bat ? "bouquet_descriptors_length" : "network_descriptors_length", 12)
            .value_or(0);
    if (w.ok() && first_length != 0) {
        TreeNode* group = w.Add(node, is_bat ? "bouquet_descriptors" : "network_descriptors");
        Walker loop(ctx.tree, w.Take(first_length));
        WalkDescriptors(loop, group, DvbTagCaption,
                        [&](uint8_t tag, DescriptorBytes payload, TreeNode* d) {
                            FirstLoopDescriptor(ctx, tag, payload, d, nit_actual);
                        });
    }
    w.Field(node, "reserved_future_use", 4);
    const uint32_t ts_length = w.Field(node, "transport_stream_loop_length", 12).value_or(0);
    if (w.ok() && ts_length != 0) {
        TreeNode* group = w.Add(node, "transport_stream_loop");
        Walker streams(ctx.tree, w.Take(ts_length));
        while (streams.more()) {
            streams.Field(group, "transport_stream_id", 16);
            TreeNode* ts = streams.last();
            streams.Field(ts, "original_network_id", 16);
            if (streams.Read(4)) streams.Add(ts, "reserved_future_use = 15 [0xF]");
            const auto length = streams.Field(ts, "transport_descriptor_length", 12);
            if (!length) break;
            TreeNode* descriptors = streams.Add(ts, "transport_descriptor");
            Walker loop(ctx.tree, streams.Take(*length));
            WalkDescriptors(loop, descriptors, DvbTagCaption,
                            [&](uint8_t tag, DescriptorBytes payload, TreeNode* d) {
                                TransportDescriptor(ctx, tag, payload, d);
                            });
        }
    }
    AddCrc(ctx.tree, node, s);
}

void DissectSdt(DissectContext& ctx, TreeNode* node, Bytes section) {
    if (!node) return;
    const SectionBytes s = SplitSection(section, true);
    Walker w(ctx.tree, s.body);
    DissectSectionHeader(w, node);
    w.Field(node, "transport_stream_id", 16);
    w.Field(node, "reserved", 2);
    DissectVersionAndNumbers(w, node);
    w.Field(node, "original_network_id", 16);
    w.Field(node, "reserved_future_use", 8);
    TreeNode* services = w.Add(w.ok() ? node : nullptr, "service_information");
    const auto presence = [](uint32_t v) { return std::string(v ? "present" : "not present"); };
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
        Walker loop(ctx.tree, w.Take(*length));
        WalkDescriptors(loop, descriptors, DvbTagCaption,
                        [&](uint8_t tag, DescriptorBytes payload, TreeNode* d) {
                            ServiceLoopDescriptor(ctx, tag, payload, d);
                        });
    }
    AddCrc(ctx.tree, node, s);
}

}  // namespace zentrio
