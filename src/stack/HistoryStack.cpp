// SPDX-License-Identifier: MIT
#include "stack/HistoryStack.h"

#include "stack/ProcessIdentity.h"
#include "stack/SearchStack.h"
#include "store/sqlite/SqliteHistoryStore.h"
#include "track/Pace.h"

#include <fstream>
#include <system_error>

namespace torvash {

namespace {

namespace fs = std::filesystem;

/** The file and its folder, made for the user alone, unless they are there. */
void prepare(const fs::path& file)
{
    // The error_code overloads don't throw; only a failed folder creation is turned into a
    // StoreError.
    std::error_code error;
    const fs::path folder = file.parent_path();
    if (!folder.empty() && !fs::exists(folder, error)) {
        fs::create_directories(folder, error);
        if (error)
            throw StoreError("cannot make the history folder " + folder.string() + ": " + error.message());
        // Replaces the new folder's permissions with read, write and search for the owner alone
        // (0700), after creation, since create_directories uses the process's default mode.
        fs::permissions(folder, fs::perms::owner_all, error);
    }
    if (!fs::exists(file, error)) {
        // Made empty first so that it never exists for others to read; SQLite's journal files take
        // the file's permissions.
        {
            // Append mode creates the file without truncating one that appeared since the check;
            // the stream closes at the block's end, before the permissions are narrowed to owner
            // read and write.
            std::ofstream made(file, std::ios::binary | std::ios::app);
        }
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, error);
    }
}

} // namespace

std::unique_ptr<HistoryStore> openHistoryStore(const std::filesystem::path& file, const Utf8Conversion& text)
{
    // An empty path is what defaultHistoryFile gives when no data folder is known.
    if (file.empty())
        throw StoreError("no place for the history file: set XDG_DATA_HOME or HOME, or give --store");
    // Runs before the store opens, so SQLite opens the narrowed file instead of making one with
    // default permissions.
    prepare(file);
    return std::make_unique<SqliteHistoryStore>(SqliteStoreSettings{
        .file = file, .text = text, .processId = currentProcessId(), .processAlive = isProcessAlive});
}

TrackedCheckRunner trackedCheckRunner(SearchStackSettings settings, std::optional<Pace> pace)
{
    // The settings are copied into a new stack at each check, so every check gets its own HTTP
    // layer.
    return [settings = std::move(settings), pace](HistoryStore& store, const TrackedKeyword& tracked,
                                                  int64_t checkId, const CheckProgress& progress,
                                                  const std::stop_token& stop) {
        // A given pace wins; otherwise the stored setting is parsed, and a missing, unparsable or
        // unreadable one gives the default Pace.
        Pace checkPace = pace.value_or(Pace{});
        try {
            if (!pace)
                checkPace = parsePace(store.setting(kPaceSetting).value_or("")).value_or(Pace{});
        } catch (const StoreError&) {
            // The check itself says when the store cannot be written; the pace falls back to the default.
        }
        // The fetch lambda and the setup refer to this stack and this pacer, which live only until
        // runTrackedCheck returns.
        SearchStack stack(settings);
        Pacer pacer(checkPace);
        TrackedCheckSetup setup{.store = store,
                                .addresses = stack.addresses(),
                                .fetchPage =
                                    [&stack](TextView address, std::stop_token pageStop) {
                                        return stack.fetchPage(address,
                                                               FetchOptions{.stop = std::move(pageStop)});
                                    },
                                .pacer = pacer};
        if (progress)
            setup.progress = [&progress](const TrackedKeyword&, int32_t page) { progress(page); };
        return runTrackedCheck(setup, tracked, checkId, stop);
    };
}

TrackedCheckRunner userTrackedCheckRunner()
{
    return trackedCheckRunner(SearchStack::userSettings());
}

} // namespace torvash
