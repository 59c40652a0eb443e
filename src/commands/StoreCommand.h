// SPDX-License-Identifier: MIT
#pragma once

#include "commands/Options.h"
#include "console/ConsoleFrontEnd.h"
#include "store/HistoryStore.h"

#include <memory>
#include <optional>
#include <string>

namespace torvash {

/** What the history's commands share: their console, their usage line, the history they work on. */
class StoreCommand
{
public:
    StoreCommand(const ConsoleSetting& console, std::string usage)
        : m_console(console)
        , m_usage(std::move(usage))
    {}

    /** Prints "torvash: REASON" and the usage on standard error; returns the usage exit code. */
    int refuse(const std::string& reason) const;
    /** Prints "torvash: REASON" on standard error; returns `code`. */
    int fail(const std::string& reason, int code) const;
    /** Prints `text` on standard output; returns 0, or 74 when it could not be written. */
    int print(const std::string& text) const;

    /** Opens the history of --store, or the user's; on failure says why and gives nothing. */
    HistoryStore* open(const GivenOptions& options);
    [[nodiscard]] int storeFailed() const { return m_storeFailure; }

    /** A UTF-8 argument in GBK, or nothing (with the reason printed) when it has no GBK form or is blank. */
    std::optional<Text> gbkArgument(const std::string& name, const std::string& utf8) const;

    [[nodiscard]] const ConsoleSetting& console() const { return m_console; }

private:
    const ConsoleSetting& m_console;
    std::string m_usage;
    std::unique_ptr<HistoryStore> m_store;
    int m_storeFailure = 0;
};

} // namespace torvash
