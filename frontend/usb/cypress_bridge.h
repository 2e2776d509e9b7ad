#pragma once
// The USB bridge: the nine entry points the front-end driver and the
// program use, implemented over the USB backend with the receiver
// firmware's vendor requests. Each I2C or command call is a few control
// transfers with data stages of at most 64 bytes. Safe to call from
// several threads.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "frontend/driver_interface/bridge_io.h"
#include "frontend/usb/usb_backend.h"

namespace zentrio::frontend {

inline constexpr uint16_t kReceiverVendorId = 0x04B4;
inline constexpr uint16_t kReceiverProductId = 0x2021;
inline constexpr int kControlDataMax = 64;

// Firmware vendor requests.
namespace vendor_request {
inline constexpr uint8_t kI2cWrite = 0xDB;
inline constexpr uint8_t kI2cReadStart = 0xDC;
inline constexpr uint8_t kI2cReadData = 0xDD;
inline constexpr uint8_t kI2cReadStartNoStop = 0xD8;
inline constexpr uint8_t kI2cReadDataNoStop = 0xCB;
inline constexpr uint8_t kI2cSpeed = 0xCF;
inline constexpr uint8_t kFirmwareVersion = 0xC5;
inline constexpr uint8_t kWritePort = 0xD0;
inline constexpr uint8_t kWriteOutputEnable = 0xD1;
inline constexpr uint8_t kReadPort = 0xD2;
inline constexpr uint8_t kReadOutputEnable = 0xD4;
inline constexpr uint8_t kGpif = 0xCC;
}  // namespace vendor_request

namespace gpif_value {
inline constexpr uint16_t kStopRead = 0;
inline constexpr uint16_t kStartRead = 1;
inline constexpr uint16_t kClockOn = 2;
inline constexpr uint16_t kClockTristate = 3;
inline constexpr uint16_t kCtlTristate = 4;
inline constexpr uint16_t kCtlEnable = 5;
}  // namespace gpif_value

class CypressBridge final : public BridgeIo {
  public:
    explicit CypressBridge(UsbBackend* backend = nullptr) : backend_(backend) {}
    void set_backend(UsbBackend* backend) { backend_ = backend; }

    // Opens connection `number`: the number-th attached receiver. 0 on success.
    int Cypress_USB_Open(int number);
    int Cypress_USB_Close();
    bool is_open() const {
        std::lock_guard guard(mutex_);
        return device_ != nullptr;
    }
    int Cypress_USB_ReadI2C(uint8_t address7, int index_size, const uint8_t* index, int count,
                            uint8_t* buffer);
    int Cypress_USB_WriteI2C(uint8_t address7, int index_size, const uint8_t* index, int count,
                             const uint8_t* data);
    int Cypress_USB_VendorCmd(uint8_t request, uint16_t value, uint16_t index, uint16_t length,
                              uint8_t* buffer);
    int Cypress_USB_VendorRead(uint8_t request, uint16_t value, uint16_t index, uint16_t length,
                               uint8_t* buffer);
    int Cypress_USB_Command(const std::string& command, const std::string& argument, double value,
                            double& result, std::string& message);
    int Cypress_Configure(const std::string& option, const std::string& value, double real,
                          double& result, std::string& message);
    int Cypress_Cget(const std::string& option, const std::string& value, double real,
                     double& result, std::string& message);

    bool no_stop_reads() const {
        std::lock_guard guard(mutex_);
        return no_stop_reads_;
    }

    // BridgeIo, for the front-end driver.
    int read_i2c(uint8_t address7, int index_size, const uint8_t* index, int count,
                 uint8_t* buffer) override {
        return Cypress_USB_ReadI2C(address7, index_size, index, count, buffer);
    }
    int write_i2c(uint8_t address7, int index_size, const uint8_t* index, int count,
                  const uint8_t* data) override {
        return Cypress_USB_WriteI2C(address7, index_size, index, count, data);
    }
    int command(const std::string& command, const std::string& argument, double value,
                double& result, std::string& message) override {
        return Cypress_USB_Command(command, argument, value, result, message);
    }
    int configure(const std::string& option, const std::string& value, double real, double& result,
                  std::string& message) override {
        return Cypress_Configure(option, value, real, result, message);
    }

  private:
    int out(uint8_t request, uint16_t value, uint16_t index, const uint8_t* data, uint16_t length);
    int in(uint8_t request, uint16_t value, uint16_t index, uint8_t* data, uint16_t length);

    // One entry point at a time: an I2C read is several control transfers
    // that another thread's must not split (the status poll runs beside
    // the main thread).
    mutable std::mutex mutex_;
    UsbBackend* backend_;
    std::unique_ptr<UsbDevice> device_;
    bool no_stop_reads_ = false;
    bool fast_i2c_ = false;
};

}  // namespace zentrio::frontend
