// SPDX-License-Identifier: MIT
#pragma once

#include "ui/MainWindowLayout.h"

#include <windows.h>

/*
 * The window's description in the platform's own types.
 */

namespace torvash {

constexpr COLORREF colourOf(Rgb rgb)
{
    return RGB(rgb.red, rgb.green, rgb.blue);
}

} // namespace torvash
