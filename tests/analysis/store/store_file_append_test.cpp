// A mapped file's run goes into the store as the file's own pages where
// its offset lines up with write_pos, copied where it does not; either way
// the store then holds the file's bytes, and the file is never written.
#include "analysis/store/store_file_append.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/store/store_cursor.h"

namespace zentrio {
namespace {

struct TempFile {
    explicit TempFile(const std::vector<uint8_t>& bytes) {
        char name[] = "/tmp/zentrio-store-append-XXXXXX";
        fd = mkstemp(name);
        path = name;
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    ~TempFile() {
        close(fd);
        unlink(path.c_str());
    }
    std::vector<uint8_t> contents() const {
        std::vector<uint8_t> out(size_t(lseek(fd, 0, SEEK_END)));
        EXPECT_EQ(pread(fd, out.data(), out.size(), 0), ssize_t(out.size()));
        return out;
    }
    int fd = -1;
    std::string path;
};

TEST(StoreFileAppend, HoldsTheFilesBytesMappedOrCopied) {
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<uint8_t> bytes(page * 16);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 251);
    const TempFile file(bytes);
    struct Case {
        const char* name;
        int32_t write_pos;  // where the run goes
        size_t offset;      // where it lies in the file
        size_t length;
        bool with_fd;
    };
    const Case cases[] = {
        {"whole pages, aligned", 0, 0, page * 8, true},
        {"partial pages at both ends", 1000, page + 1000, page * 5 + 77, true},
        {"inside one page", 300, 300, 1000, true},
        {"offset out of step with write_pos: copied", 100, 0, page * 4, true},
        {"no file: copied", 0, 0, page * 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsStore store(page * 64);
        // What stood in the store before must be kept outside the run.
        std::memset(store.data(), 0xEE, page * 32);
        store.write_pos = c.write_pos;
        store_append_file(store, bytes.data() + c.offset, int32_t(c.length),
                          c.with_fd ? file.fd : -1, int64_t(c.offset));
        EXPECT_EQ(store.write_pos, c.write_pos + int32_t(c.length));
        EXPECT_EQ(std::memcmp(store.data() + c.write_pos, bytes.data() + c.offset, c.length), 0);
        EXPECT_EQ(store.data()[c.write_pos - (c.write_pos > 0 ? 1 : 0)],
                  c.write_pos > 0 ? 0xEE : bytes[c.offset]);
        EXPECT_EQ(store.data()[c.write_pos + int32_t(c.length)], 0xEE);
        // The next generation writes over the mapped pages: the store
        // changes, the file does not.
        store.write_pos = 0;
        const std::vector<uint8_t> other(page * 8, 0x5A);
        store_append(store, other.data(), int32_t(other.size()));
        EXPECT_EQ(store.data()[c.write_pos + 1], 0x5A);
        EXPECT_EQ(file.contents(), bytes);
    }
}

TEST(StoreFileAppend, PagesOfTheInputsOwnMappingAreMovedAndStayTheStoresToWrite) {
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<uint8_t> bytes(page * 16);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13 + i / 97);
    const TempFile file(bytes);
    // Mapped as the file input maps it: private, read-only.
    void* view = mmap(nullptr, bytes.size(), PROT_READ, MAP_PRIVATE, file.fd, 0);
    ASSERT_NE(view, MAP_FAILED);
    const auto* in = static_cast<const uint8_t*>(view);
    TsStore store(page * 64);
    const size_t offset = page + 500;  // partial pages at both ends are copied
    const size_t length = page * 9 + 3;
    store.write_pos = int32_t(offset);
    store_append_file(store, in + offset, int32_t(length), file.fd, int64_t(offset), true);
    EXPECT_EQ(std::memcmp(store.data() + offset, bytes.data() + offset, length), 0);
    // The view keeps its range and still reads the file there.
    EXPECT_EQ(std::memcmp(in, bytes.data(), bytes.size()), 0);
    // The next generation writes over the moved pages: the store changes,
    // neither the file nor the view does.
    store.write_pos = 0;
    const std::vector<uint8_t> other(page * 12, 0x5A);
    store_append(store, other.data(), int32_t(other.size()));
    EXPECT_EQ(store.data()[offset + page * 4], 0x5A);
    EXPECT_EQ(std::memcmp(in, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(file.contents(), bytes);
    munmap(view, bytes.size());
}

TEST(StoreFileAppend, APlacedFileIsReadWhereItsBlocksGoAndMovedDownAfterASkip) {
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<uint8_t> bytes(page * 8);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 5 + i / 131);
    const TempFile file(bytes);
    TsStore store(page * 32);
    ASSERT_TRUE(store_place_file(store, file.fd, bytes.size()));
    EXPECT_EQ(std::memcmp(store.data(), bytes.data(), bytes.size()), 0);
    // A block where it lies stays there.
    store_append_file(store, store.data(), int32_t(page + 100), file.fd, 0);
    EXPECT_EQ(store.write_pos, int32_t(page + 100));
    // Three bytes skipped: the next block moves down over them.
    const size_t from = page + 103;
    store_append_file(store, store.data() + from, int32_t(page * 3), file.fd, int64_t(from));
    EXPECT_EQ(std::memcmp(store.data() + page + 100, bytes.data() + from, page * 3), 0);
    EXPECT_EQ(store.write_pos, int32_t(page * 4 + 100));
    EXPECT_EQ(file.contents(), bytes);

    // Only into an empty store, and only a file its first generation holds.
    EXPECT_FALSE(store_place_file(store, file.fd, bytes.size()));
    TsStore fresh(page * 32);
    EXPECT_FALSE(store_place_file(fresh, file.fd, size_t(kSoftWrap) + 1));
    EXPECT_FALSE(store_place_file(fresh, -1, bytes.size()));
}

TEST(StoreFileAppend, NeverWritesPastTheStoresEnd) {
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    const std::vector<uint8_t> bytes(page * 4, 0x47);
    const TempFile file(bytes);
    TsStore store(page * 2);
    store_append_file(store, bytes.data(), int32_t(bytes.size()), file.fd, 0);
    EXPECT_EQ(store.write_pos, 0);
}

}  // namespace
}  // namespace zentrio
