// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace torvash {

/** This process's id, as the history keeps it with the checks it runs. */
int64_t currentProcessId();
/** Whether a process of that id is running, so that a check it left is still under way. */
bool isProcessAlive(int64_t processId);

} // namespace torvash
