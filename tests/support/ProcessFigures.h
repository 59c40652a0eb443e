// SPDX-License-Identifier: MIT
#pragma once

#include <string>

/* What the process holds right now, from /proc/self, for tests that prove nothing piles up. */
namespace torvash::process {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
/** AddressSanitizer keeps freed blocks in quarantine, and ThreadSanitizer's allocator and shadow keep
 *  growing with the addresses handed out, so memory freed does not show as given back at once. */
inline constexpr bool kFreedMemoryIsHeldBack = true;
#else
inline constexpr bool kFreedMemoryIsHeldBack = false;
#endif

/** A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1 when it cannot be read. */
long statusKibibytes(const std::string& field);

/** The entries of a /proc/self folder, or -1 when it cannot be read. */
long entriesOf(const char* folder);

long threadCount();
/** Counts the descriptor the count itself opens to list the folder, the same every time. */
long openFileCount();

} // namespace torvash::process
