// SPDX-License-Identifier: MIT
#pragma once

#include "console/ConsoleText.h"

namespace torvash {

/** The console's conversions through Qt Core. */
class QtConsoleText final : public ConsoleText
{
public:
    [[nodiscard]] std::string utf8OfGbk(TextView gbk) const override;
    [[nodiscard]] std::optional<Text> gbkOfUtf8(std::string_view utf8) const override;
};

} // namespace torvash
