#pragma once
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zentrio::test {

inline std::string stream_path(const std::string& rel) {
    return std::string(ZENTRIO_STREAMS_DIR) + "/" + rel;
}

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace zentrio::test
