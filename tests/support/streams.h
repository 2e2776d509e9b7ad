#pragma once
// The real captures live in a folder beside the repository. Without it, each
// test that reads one skips with the same reason, and the captures_folder
// test fails once, naming the folder.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace zentrio::test {

inline std::string stream_path(const std::string& rel) {
    return std::string(ZENTRIO_STREAMS_DIR) + "/" + rel;
}

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool streams_present() {
    std::error_code ec;
    return std::filesystem::is_directory(ZENTRIO_STREAMS_DIR, ec);
}

inline std::string streams_missing_reason() {
    return std::string("no captures folder at ") + ZENTRIO_STREAMS_DIR;
}

}  // namespace zentrio::test

// The first line of a GoogleTest test that reads a capture.
#define ZENTRIO_NEEDS_CAPTURES()                                       \
    do {                                                               \
        if (!::zentrio::test::streams_present())                       \
            GTEST_SKIP() << ::zentrio::test::streams_missing_reason(); \
    } while (false)
