// SPDX-License-Identifier: MIT
#pragma once

#include "text/Utf8Conversion.h"

#include <optional>
#include <string>
#include <string_view>

/*
 * GBK through glibc's iconv, which starts in a fraction of the time Qt Core and ICU take to load. Its
 * table lacks a few cells of code page 936 (the user-defined areas, 0xFF), so each
 * conversion gives an answer only where it is the exact one, and nothing where it is not sure.
 */
namespace torvash {

/** The UTF-8 form of GBK bytes, or nothing when glibc does not read every one of them as a character. */
std::optional<std::string> utf8OfWellFormedGbk(std::string_view gbk);
/** The GBK form of UTF-8 text, or nothing when glibc cannot give every character its GBK form. */
std::optional<std::string> gbkOfUtf8Exactly(std::string_view utf8);

/** The two above as a Utf8Conversion, for what needs no Qt for the cells iconv lacks: a byte glibc does
 *  not read makes the text U+FFFD. */
class IconvUtf8Conversion final : public Utf8Conversion
{
public:
    [[nodiscard]] std::string utf8OfGbk(TextView gbk) const override;
    [[nodiscard]] std::optional<Text> gbkOfUtf8(std::string_view utf8) const override;
};

} // namespace torvash
