// SPDX-License-Identifier: MIT
#include "text/LargePages.h"

#include <cstdint>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace torvash {

void PreferLargePages([[maybe_unused]] void* block, [[maybe_unused]] size_t size)
{
#ifdef MADV_HUGEPAGE
    if (size < kLargePageWorthy)
        return;
    // The advice goes by whole pages: those the block touches, all of them mapped since the block is.
    const auto pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t intoPage = reinterpret_cast<uintptr_t>(block) % pageSize;
    madvise(static_cast<char*>(block) - intoPage, size + intoPage, MADV_HUGEPAGE);
#endif
}

} // namespace torvash
