#pragma once
// What the front-end driver needs of the USB bridge: I2C transfers and the
// bridge's text commands. The 7-bit address form is used here.
#include <cstdint>
#include <string>

namespace zentrio::frontend {

class BridgeIo {
public:
    virtual ~BridgeIo() = default;
    // 0 on success.
    virtual int read_i2c(uint8_t address7, int index_size, const uint8_t* index, int count,
                         uint8_t* buffer) = 0;
    virtual int write_i2c(uint8_t address7, int index_size, const uint8_t* index, int count,
                          const uint8_t* data) = 0;
    virtual int command(const std::string& command, const std::string& argument, double value,
                        double& result, std::string& message) = 0;
    virtual int configure(const std::string& option, const std::string& value, double real,
                          double& result, std::string& message) = 0;
};

}  // namespace zentrio::frontend
