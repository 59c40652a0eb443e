// SPDX-License-Identifier: MIT
#pragma once

#include "system/win32/Win32Handles.h"

namespace torvash {

/** The program's own icon for its window's caption and taskbar button: a magnifier over a list of rows,
 *  drawn at `size` pixels; empty when it cannot be drawn. */
UniqueIcon drawProgramIcon(int size);

} // namespace torvash
