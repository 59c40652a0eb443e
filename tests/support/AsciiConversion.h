// SPDX-License-Identifier: MIT
#pragma once

#include "text/Utf8Conversion.h"

namespace torvash {

/** The conversion for tests whose texts are ASCII, the same bytes in GBK and UTF-8. */
class AsciiConversion final : public Utf8Conversion
{
public:
    std::string utf8OfGbk(TextView gbk) const override { return std::string(gbk.bytes()); }
    std::optional<Text> gbkOfUtf8(std::string_view utf8) const override { return Text(utf8); }
};

} // namespace torvash
