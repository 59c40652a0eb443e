// SPDX-License-Identifier: MIT
#pragma once

#include "store/HistoryStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvash {

/** ISO 8601 in local time with its offset from UTC: "2026-12-13T09:00:05+08:00". */
std::string isoTime(UnixSeconds at, int64_t localOffset);
/** "2026-12-13 09:00", local time, for tables. */
std::string shortTime(UnixSeconds at, int64_t localOffset);
/** "2026-12-13" (local midnight) or an ISO 8601 time with "Z" or an offset; nothing otherwise. */
std::optional<UnixSeconds> parseTime(std::string_view text, int64_t localOffset);

} // namespace torvash
