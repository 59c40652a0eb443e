// SPDX-License-Identifier: MIT
#include "system/posix/MemoryReuse.h"

#include <cstddef> // any standard header brings in the C library's own definitions, __GLIBC__ among them

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace torvash {

void keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // Blocks below 4 MiB, a page's body among them, come from the heap and go back to it; the heap gives
    // back to the system only what stands free above 64 MiB. A larger block is mapped on its own and
    // unmapped when freed, so that no copy of it stays behind.
    constexpr int kMappedFrom = 4 << 20;
    constexpr int kKeptUpTo = 64 << 20;
    mallopt(M_MMAP_THRESHOLD, kMappedFrom);
    mallopt(M_TRIM_THRESHOLD, kKeptUpTo);
#endif
}

} // namespace torvash
