// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

namespace torvash {

/**
 * Lets a single-line edit field show its line in the middle of its height, as a Qt line edit does: the
 * field's client area shrinks to one line, centred, and the band left above and below it is painted
 * in the field's own background and takes the field's presses. The platform's edit control puts its
 * line at the top and has no style for this. False when the field cannot be changed.
 */
bool centreFieldLineVertically(HWND field);

} // namespace torvash
