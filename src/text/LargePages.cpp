// SPDX-License-Identifier: MIT
#include "text/LargePages.h"

#include <cstdint>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace torvash {

#ifdef MADV_HUGEPAGE

void preferLargePages(void* block, size_t size)
{
    if (size < kLargePageWorthy)
        return;
    // The advice goes by whole pages: those the block touches, all of them mapped since the block is.
    const auto pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t intoPage = reinterpret_cast<uintptr_t>(block) % pageSize;
    madvise(static_cast<char*>(block) - intoPage, size + intoPage, MADV_HUGEPAGE);
}

namespace {

/** Reservations go by whole large pages. */
size_t reservedSize(size_t size)
{
    return (size + kLargePageWorthy - 1) / kLargePageWorthy * kLargePageWorthy;
}

} // namespace

char* reserveLargeBlock(size_t requested)
{
    const size_t size = reservedSize(requested);
    // One large page more than asked, so that a large-page boundary lies within the first; the parts
    // before and after the aligned block go back at once. Reserved, not committed: the system counts
    // no memory for it until it is written.
    const size_t mapped = size + kLargePageWorthy;
    void* mapping =
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<char*>(mapping);
    const size_t intoLargePage = reinterpret_cast<uintptr_t>(start) % kLargePageWorthy;
    const size_t before = intoLargePage == 0 ? 0 : kLargePageWorthy - intoLargePage;
    if (before > 0)
        munmap(start, before);
    munmap(start + before + size, mapped - before - size);
    preferLargePages(start + before, size);
    return start + before;
}

void releaseLargeBlock(char* block, size_t size)
{
    munmap(block, reservedSize(size));
}

#else

void preferLargePages(void*, size_t) {}

char* reserveLargeBlock(size_t)
{
    return nullptr;
}

void releaseLargeBlock(char*, size_t) {}

#endif

} // namespace torvash
