// The pages of a mapped file are mapped ahead of its reader, no further
// than the lead, and the thread ends where the kernel cannot map them.
#include "cli/page_prefetch.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace zentrio::cli {
namespace {

struct MappedFile {
    explicit MappedFile(size_t bytes_size) : size(bytes_size) {
        char name[] = "/tmp/zentrio-prefetch-XXXXXX";
        fd = mkstemp(name);
        path = name;
        const std::vector<uint8_t> bytes(size, 0x47);
        EXPECT_EQ(write(fd, bytes.data(), size), ssize_t(size));
        view = static_cast<const uint8_t*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
    }
    ~MappedFile() {
        munmap(const_cast<uint8_t*>(view), size);
        close(fd);
        unlink(path.c_str());
    }
    size_t size;
    int fd = -1;
    std::string path;
    const uint8_t* view = nullptr;
};

// Polls the thread's progress (it has no reason to ring anyone).
template <class Pred>
bool eventually(Pred done) {
    for (int i = 0; i < 5000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

TEST(PagePrefetch, StaysItsLeadAheadOfTheReaderUpToTheEnd) {
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    MappedFile file(page * 64);
    PagePrefetch prefetch(file.view, file.size, page * 8);
    ASSERT_TRUE(eventually([&] { return prefetch.populated() == page * 8; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(prefetch.populated(), page * 8);  // and no further
    prefetch.reached(page * 20 + 100);
    ASSERT_TRUE(eventually([&] { return prefetch.populated() == page * 28; }));
    prefetch.reached(file.size - 10);
    ASSERT_TRUE(eventually([&] { return prefetch.finished(); }));
    EXPECT_EQ(prefetch.populated(), file.size);
}

TEST(PagePrefetch, AFileCutShortEndsTheThreadWithoutASignal) {
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    MappedFile file(page * 64);
    ASSERT_EQ(ftruncate(file.fd, off_t(page * 4)), 0);
    PagePrefetch prefetch(file.view, file.size, page * 32);
    ASSERT_TRUE(eventually([&] { return prefetch.finished(); }));
    EXPECT_LT(prefetch.populated(), file.size);
    EXPECT_TRUE(prefetch.failure().empty());
}

}  // namespace
}  // namespace zentrio::cli
