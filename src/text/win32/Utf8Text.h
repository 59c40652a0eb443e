// SPDX-License-Identifier: MIT
#pragma once

#include "text/Utf8Conversion.h"

#include <string>
#include <string_view>

/*
 * UTF-8 where it meets the wide calls of Windows: the tracker's view texts, a command line, a console.
 */
namespace torvash {

/** UTF-8 as UTF-16; bytes that read as no character become U+FFFD. */
std::wstring wideOfUtf8(std::string_view utf8);
/** UTF-16 as UTF-8; a lone surrogate becomes U+FFFD. */
std::string utf8OfWide(std::wstring_view wide);

/** The core's GBK bytes and UTF-8, through UTF-16 and code page 936. */
class Win32Utf8Conversion final : public Utf8Conversion
{
public:
    [[nodiscard]] std::string utf8OfGbk(TextView gbk) const override;
    [[nodiscard]] std::optional<Text> gbkOfUtf8(std::string_view utf8) const override;
};

} // namespace torvash
