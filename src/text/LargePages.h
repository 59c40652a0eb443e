// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace torvash {

/** Blocks from this size on are worth backing with large pages. */
inline constexpr size_t kLargePageWorthy = size_t{2} << 20;

/**
 * Asks the system to back a block of memory with large pages where it offers them. Each first touch of
 * a small page costs a fault, microseconds apiece on a virtual machine, so a body of a hundred megabytes
 * otherwise spends longer faulting its pages in than receiving them. Only a hint: the contents stay as
 * they are, and where the system has no large pages nothing changes.
 */
void PreferLargePages(void* block, size_t size);

} // namespace torvash
