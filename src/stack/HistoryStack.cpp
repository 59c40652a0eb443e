// SPDX-License-Identifier: MIT
#include "stack/HistoryStack.h"

#include "stack/ProcessIdentity.h"
#include "store/sqlite/SqliteHistoryStore.h"

#include <fstream>
#include <system_error>

namespace torvash {

namespace {

namespace fs = std::filesystem;

/** The file and its folder, made for the user alone, unless they are there. */
void prepare(const fs::path& file)
{
    std::error_code error;
    const fs::path folder = file.parent_path();
    if (!folder.empty() && !fs::exists(folder, error)) {
        fs::create_directories(folder, error);
        if (error)
            throw StoreError("cannot make the history folder " + folder.string() + ": " + error.message());
        fs::permissions(folder, fs::perms::owner_all, error);
    }
    if (!fs::exists(file, error)) {
        // Made empty first so that it never exists for others to read; SQLite's journal files take
        // the file's permissions.
        {
            std::ofstream made(file, std::ios::binary | std::ios::app);
        }
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, error);
    }
}

} // namespace

std::unique_ptr<HistoryStore> openHistoryStore(const std::filesystem::path& file, const Utf8Conversion& text)
{
    if (file.empty())
        throw StoreError("no place for the history file: set XDG_DATA_HOME or HOME, or give --store");
    prepare(file);
    return std::make_unique<SqliteHistoryStore>(SqliteStoreSettings{
        .file = file, .text = text, .processId = currentProcessId(), .processAlive = isProcessAlive});
}

} // namespace torvash
