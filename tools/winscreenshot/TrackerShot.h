// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <functional>
#include <string>

/** Opens the tracker window on the history in `storeFile` with its first keyword selected, and hands the
 *  window to `save` once it has painted; the tool's exit code. */
int takeTrackerScreenshot(const std::wstring& storeFile, const std::function<bool(HWND)>& save);
