// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

namespace torvash {

/**
 * How long a test waits for what comes within moments when the code works: a request on loopback, a
 * queued call, a thread's wake-up, a program's start. Only a fault runs into it, so it sits far beyond
 * what the busiest machine needs.
 */
inline constexpr std::chrono::seconds kPatience{30};

} // namespace torvash
