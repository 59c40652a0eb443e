// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

/*
 * Each first touch of a small page costs a fault, microseconds apiece on a virtual machine, so a body of
 * a hundred megabytes spends longer faulting its pages in than receiving them unless it lies in large
 * pages. These are hints and reservations only: where the system offers neither, the callers fall back
 * to the C heap and nothing else changes.
 */
namespace torvash {

/** Blocks from this size on are worth backing with large pages. */
inline constexpr size_t kLargePageWorthy = size_t{2} << 20;

/** Asks the system to back the block with large pages where it offers them; the contents stay. */
void preferLargePages(void* block, size_t size);

/**
 * Address space for a block that may grow to `size` bytes without ever moving, starting at a large-page
 * boundary and marked for large pages; memory backs only what is written. Null where the system gives
 * no such reservation (an address-space limit, a system without it).
 */
char* reserveLargeBlock(size_t size);
/** Gives back a block from reserveLargeBlock, with the size it was reserved with. */
void releaseLargeBlock(char* block, size_t size);

} // namespace torvash
