// SPDX-License-Identifier: MIT
#pragma once

#include "console/ConsoleText.h"
#include "system/posix/LoadableModule.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace torvash {

/**
 * The console's conversions on Linux: through glibc's iconv wherever it gives the exact answer, which
 * is every well-formed page; through Qt Core otherwise. The rest is what glibc refuses and the window's
 * conversions (Qt's) answer: GBK's user-defined cells and the private-use characters they stand for, and
 * malformed bytes, which Qt replaces as the window shows them. Through the same conversions, the command
 * line prints and searches exactly what the window would. Qt lives in a module of its own, loaded at its
 * first use, so that a search of well-formed pages starts without loading Qt Core and ICU.
 */
class LinuxConsoleText final : public ConsoleText
{
public:
    /** The module file that holds the conversions through Qt Core. */
    explicit LinuxConsoleText(std::filesystem::path qtModule);
    ~LinuxConsoleText() override;
    LinuxConsoleText(const LinuxConsoleText&) = delete;
    LinuxConsoleText& operator=(const LinuxConsoleText&) = delete;

    [[nodiscard]] std::string utf8OfGbk(TextView gbk) const override;
    [[nodiscard]] std::optional<Text> gbkOfUtf8(std::string_view utf8) const override;

    /** The name of the function the module exports: it returns the module's ConsoleText. */
    static constexpr const char* kModuleEntry = "torvash_qt_console_text";

private:
    /** The module's conversions, or null when it cannot be loaded (said once on standard error). */
    const ConsoleText* qt() const;

    std::filesystem::path m_qtModuleFile;
    mutable std::once_flag m_loadOnce;
    mutable std::unique_ptr<LoadableModule> m_qtModule;
    mutable const ConsoleText* m_qt = nullptr;
};

} // namespace torvash
