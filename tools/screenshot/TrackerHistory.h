// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

namespace torvash {

/**
 * Fills the history `file` with `days` daily checks of the demo marketplace, ending today: the keyword
 * 茶叶 tracked for 茶叶旗舰店 with the competitor 小李的店, each check a real run of its pages on that day
 * of the demo's calendar, kept under the time it stands for; on one day the marketplace fails a page.
 */
void fillTrackerHistory(const std::filesystem::path& file, int days);

} // namespace torvash
