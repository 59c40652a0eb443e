// SPDX-License-Identifier: MIT
#include "console/posix/LinuxConsoleText.h"

#include "text/iconv/IconvText.h"

#include <cstdio>

namespace torvash {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

/** What is left to do without Qt: every byte that glibc refuses becomes U+FFFD, one for each. */
std::string utf8OfGbkByteByByte(std::string_view gbk)
{
    std::string utf8;
    while (!gbk.empty()) {
        const size_t width = gbk.size() >= 2 && static_cast<unsigned char>(gbk[0]) >= 0x80 ? 2 : 1;
        if (auto character = utf8OfWellFormedGbk(gbk.substr(0, width)); character && width == 2) {
            utf8 += *character;
            gbk.remove_prefix(2);
        } else if (auto single = utf8OfWellFormedGbk(gbk.substr(0, 1))) {
            utf8 += *single;
            gbk.remove_prefix(1);
        } else {
            utf8 += kReplacement;
            gbk.remove_prefix(1);
        }
    }
    return utf8;
}

} // namespace

LinuxConsoleText::LinuxConsoleText(std::filesystem::path qtModule) : m_qtModuleFile(std::move(qtModule)) {}

LinuxConsoleText::~LinuxConsoleText() = default;

std::string LinuxConsoleText::utf8OfGbk(TextView gbk) const
{
    if (std::optional<std::string> utf8 = utf8OfWellFormedGbk(gbk.bytes()))
        return std::move(*utf8);
    if (const ConsoleText* qt = this->qt())
        return qt->utf8OfGbk(gbk);
    return utf8OfGbkByteByByte(gbk.bytes());
}

std::optional<Text> LinuxConsoleText::gbkOfUtf8(std::string_view utf8) const
{
    // A NUL would end the text early; Qt's side refuses such a text, and so does this one.
    std::optional<std::string> gbk = gbkOfUtf8Exactly(utf8);
    if (gbk && gbk->find('\0') == std::string::npos)
        return Text(*gbk);
    if (const ConsoleText* qt = this->qt())
        return qt->gbkOfUtf8(utf8);
    return std::nullopt;
}

const ConsoleText* LinuxConsoleText::qt() const
{
    std::call_once(m_loadOnce, [this] {
        m_qtModule = std::make_unique<LoadableModule>(m_qtModuleFile);
        if (auto* entry = m_qtModule->function<const ConsoleText*()>(kModuleEntry))
            m_qt = entry();
        else
            std::fprintf(stderr, "torvash: cannot load the Qt text conversions: %s\n",
                         m_qtModule->error().c_str());
    });
    return m_qt;
}

} // namespace torvash
