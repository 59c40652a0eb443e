// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

namespace torvash {

/**
 * A tooltip of `owner`'s with one tool, the whole of `area` (the owner itself or a child), whose text
 * the caller sets as the pointer moves; lines wrap at `maxWidth` pixels at 96 DPI. Nothing when it
 * cannot be made. It goes with its owner.
 */
HWND createWindowTip(HWND owner, HWND area, int maxWidth, int dpi);

} // namespace torvash
