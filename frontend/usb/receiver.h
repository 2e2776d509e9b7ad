#pragma once
// Opening and identifying the receiver, starting its front end, the RF
// path line, the board EEPROM, and what the main window does when a USB
// device arrives or leaves.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "analysis/usb_reader/bulk_in_endpoint.h"
#include "frontend/usb/receiver_context.h"

namespace zentrio::frontend {

inline constexpr std::string_view kReceiverMark = "KIRO";
inline constexpr int kMaxTransferBytes = 4'194'304;

// Codes of open_receiver.
namespace usb_open {
inline constexpr int kOk = 0;
inline constexpr int kNoReceiver = 1;
inline constexpr int kNoBulkIn = 2;
inline constexpr int kAltSettingFailed = 3;
inline constexpr int kZeroPacketSize = 4;
}  // namespace usb_open

// Codes of init_front_end.
namespace front_end_init {
inline constexpr int kOk = 0;
inline constexpr int kNoEeprom = 1;
inline constexpr int kNoDemodulator = 2;
inline constexpr int kNoTerTuner = 3;
inline constexpr int kBoardConfigFailed = -2;
}  // namespace front_end_init

// "(VID 0x04B4 - PID 0x2021) " + friendly name.
std::string describe_device(const UsbDeviceIdentity& id);
// 256, capped so that one transfer stays within 4 MiB (a multiple of 8 then).
int packets_per_transfer_for(uint16_t max_packet_size);

int open_receiver(ReceiverContext& rx);
bool probe_receiver(ReceiverContext& rx, bool only_if_open);
int init_front_end(ReceiverContext& rx);
void set_rf_path(ReceiverContext& rx, int standard);

inline constexpr int kBoardInfoSize = 55;
using BoardInfo = std::array<uint8_t, kBoardInfoSize>;
std::optional<BoardInfo> read_board_info(ReceiverContext& rx);
// Nine characters at bytes 44 to 52 of the block.
std::string board_serial(const BoardInfo& info);
bool is_product_serial(const std::string& serial);  // begins with "ZNT"

// I2C read through the driver's I2C layer (8-bit address form): the read
// mode is set first. Returns the bytes read (count on success).
int read_i2c(ReceiverContext& rx, uint8_t address8, const std::vector<uint8_t>& index,
             int count, uint8_t* buffer, bool no_stop = false);

// The main window's side of a hot-plug notice.
struct HotplugView {
    std::function<bool()> acquisition_running;
    std::function<void()> press_stop;
    std::function<void()> clear_configuration_active;
    std::function<void(bool)> enable_play_and_configuration;
    std::function<void(const std::string&)> message_box;
};
void on_usb_arrival(ReceiverContext& rx, const HotplugView& view);
void on_usb_removal(ReceiverContext& rx, const HotplugView& view);

// The stream endpoint of the opened receiver as the reader uses it; null
// when no receiver or endpoint is open. Valid while rx.device lives.
std::unique_ptr<BulkInEndpoint> make_stream_endpoint(ReceiverContext& rx);

}  // namespace zentrio::frontend
