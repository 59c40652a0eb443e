// SPDX-License-Identifier: MIT
#include "commands/StoreCommand.h"

#include "commands/CommandLine.h"
#include "stack/HistoryStack.h"
#include "text/TextOperations.h"

namespace torvash {

int StoreCommand::refuse(const std::string& reason) const
{
    // Unlike fail, refuse also appends the usage, and it always returns the usage code 2.
    m_console.err.write("torvash: " + withoutControls(reason) + "\n" + m_usage);
    m_console.err.flush();
    return kExitUsage;
}

int StoreCommand::fail(const std::string& reason, int code) const
{
    m_console.err.write("torvash: " + withoutControls(reason) + "\n");
    m_console.err.flush();
    return code;
}

int StoreCommand::print(const std::string& text) const
{
    m_console.out.write(text);
    // Success is judged by the flush, so a write that only fails when flushed still gives 74.
    return m_console.out.flush() ? kExitDone : kExitOutputFailed;
}

HistoryStore* StoreCommand::open(const GivenOptions& options)
{
    try {
        // Assigning m_store destroys any store an earlier open gave, so a pointer returned by that
        // earlier call must not be used after this.
        m_store = openHistoryStore(
            options.has("store") ? pathOfUtf8(options.last("store")) : defaultHistoryFile(), m_console.text);
        return m_store.get();
    } catch (const StoreError& error) {
        // Kept so that storeFailed can hand back the same code the caller returns.
        m_storeFailure = fail(error.what(), kExitStoreFailed);
        return nullptr;
    }
}

std::optional<Text> StoreCommand::gbkArgument(const std::string& name, const std::string& utf8) const
{
    std::optional<Text> gbk = m_console.text.gbkOfUtf8(utf8);
    if (!gbk) {
        refuse(name + " holds a character that has no GBK form");
        return std::nullopt;
    }
    // Trimming happens after conversion, so a value that is only blanks is refused as empty rather
    // than stored.
    Text trimmed = TrimBothEnds(*gbk);
    if (trimmed.empty()) {
        refuse(name + " is empty");
        return std::nullopt;
    }
    return trimmed;
}

} // namespace torvash
