// SPDX-License-Identifier: MIT
#pragma once

#include "stack/SearchStack.h"
#include "store/HistoryStore.h"
#include "text/Utf8Conversion.h"
#include "track/Pace.h"
#include "track/TrackedCheck.h"

#include <filesystem>
#include <memory>
#include <string>

namespace torvash {

/** The user's history file: $XDG_DATA_HOME/torvash/history.sqlite (~/.local/share by default) on Linux,
 *  %LOCALAPPDATA%\Torvash\history.sqlite on Windows; empty when neither can be found. */
std::filesystem::path defaultHistoryFile();

/**
 * The history in `file`, made with its folder when missing, both for the user alone (folder 0700, file
 * 0600 on Linux). Checks left running by processes that are gone are marked interrupted. Throws
 * StoreError with the reason when it cannot be opened.
 */
std::unique_ptr<HistoryStore> openHistoryStore(const std::filesystem::path& file, const Utf8Conversion& text);

/**
 * Tracked checks as the tracker window runs them: each on a fetching stack of its own made with
 * `settings`, so that it fetches apart from any search of the main window, paced with `pace`, or as the
 * history's setting says when none is given.
 */
TrackedCheckRunner trackedCheckRunner(SearchStackSettings settings, std::optional<Pace> pace = std::nullopt);
/** The same with the user's cookies and the stored pace. */
TrackedCheckRunner userTrackedCheckRunner();

/** What asking the system to run the due checks came to, and what to tell the user (UTF-8). */
struct ScheduleOutcome
{
    bool failed = false;
    std::string message;
};

/**
 * Has the system run `track run --due` every hour for this user. Windows: a Task Scheduler task,
 * "Torvash track", made with schtasks.exe (replaced when it is there). Linux: the systemd user timer
 * comes with the program; the outcome says how to enable it.
 */
ScheduleOutcome scheduleDueChecks();

} // namespace torvash
