// SPDX-License-Identifier: MIT
#pragma once

#include "text/Text.h"

#include <optional>
#include <string>
#include <string_view>

/*
 * Texts are GBK bytes everywhere but where they meet the wide calls of Windows; these are the only
 * conversions. They use code page 936 itself, never the system's ANSI code page, so Chinese comes out
 * right on a Windows of any language.
 */
namespace torvash {

/** Bytes that are no GBK become what the platform's decoder makes of them. */
std::wstring decodeGbk(TextView text);
/** The GBK form of a string, or nothing when a character has none (no best-fit substitutes) or the
 *  string holds a NUL, which no text can. */
std::optional<Text> encodeGbk(std::wstring_view string);
/** The GBK form of a string, each character without one becoming "?"; the text ends at a NUL. */
Text encodeGbkLossy(std::wstring_view string);

} // namespace torvash
