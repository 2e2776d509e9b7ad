// A mapped file cut short by another program: inside a guarded range the
// pages it lost read as zeros and are counted, the rest keep their bytes.
#include "core/bus_fault_guard.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(BusFaultGuard, PagesCutFromAMappedFileReadAsZerosAndAreCounted) {
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    char name[] = "/tmp/zentrio-bus-fault-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    unlink(name);
    const std::vector<uint8_t> bytes(page * 4, 0x47);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    for (const int prot : {PROT_READ, PROT_READ | PROT_WRITE}) {
        SCOPED_TRACE(prot);
        void* map = mmap(nullptr, bytes.size(), prot, MAP_PRIVATE, fd, 0);
        ASSERT_NE(map, MAP_FAILED);
        const auto* d = static_cast<const volatile uint8_t*>(map);
        {
            const zentrio::BusFaultGuard guard(map, bytes.size(), prot);
            ASSERT_TRUE(guard.active());
            EXPECT_EQ(d[3 * page], 0x47);
            ASSERT_EQ(ftruncate(fd, off_t(page + 10)), 0);
            EXPECT_EQ(d[0], 0x47);
            EXPECT_EQ(d[page + 9], 0x47);
            EXPECT_EQ(d[page + 10], 0);  // past the end in the last page: zeros, no fault
            EXPECT_EQ(guard.faults(), 0u);
            EXPECT_EQ(d[3 * page + 1], 0);
            EXPECT_EQ(d[3 * page], 0);
            EXPECT_EQ(d[2 * page], 0);
            EXPECT_EQ(guard.faults(), 2u);
            if (prot & PROT_WRITE) {  // the replaced page is as writable as the rest
                const_cast<volatile uint8_t*>(d)[2 * page] = 7;
                EXPECT_EQ(d[2 * page], 7);
            }
        }
        munmap(map, bytes.size());
        ASSERT_EQ(ftruncate(fd, 0), 0);
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }
    close(fd);
}

}  // namespace
