// SPDX-License-Identifier: MIT
#include "system/posix/MemoryReuse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace torvash {
namespace {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

// Called through a volatile pointer, so that no allocation below is left out or merged.
void* (*volatile allocate)(size_t) = &std::malloc;

TEST(MemoryReuseTest, ABodyOfMegabytesComesFromTheHeapAndStaysThereWhenFreed)
{
    keepFreedMemoryForReuse();
    constexpr size_t kBody = size_t{2} << 20; // above the allocator's own mapping threshold, below ours

    const struct mallinfo2 before = mallinfo2();
    void* body = allocate(kBody);
    ASSERT_NE(body, nullptr);
    std::memset(body, 'x', kBody);
    EXPECT_EQ(mallinfo2().hblks, before.hblks) << "the body was mapped apart from the heap";

    std::free(body);
    EXPECT_GE(mallinfo2().fordblks, kBody) << "the freed body went back to the system";
}

#else

TEST(MemoryReuseTest, ABodyOfMegabytesComesFromTheHeapAndStaysThereWhenFreed)
{
    GTEST_SKIP() << "the allocator here is not glibc's own";
}

#endif

} // namespace
} // namespace torvash
