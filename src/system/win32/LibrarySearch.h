// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

namespace torvash {

/**
 * Has the system libraries the programs load by name (WinINet, the shell, COM and the others loaded at
 * their first call) come from the system folder only. By default Windows looks beside the program
 * first, and a program is often started from a downloads folder, where a file named wininet.dll would
 * run as part of it. Called first thing in each program, before any such library is loaded.
 *
 * SetDefaultDllDirectories is looked up rather than imported: a Windows 7 without its 2011 update lacks
 * it, and the program must still start there; it then only takes the current folder out of the search.
 */
inline void loadLibrariesFromTheSystemFolderOnly()
{
    using SetDefaultDirectories = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const FARPROC found = kernel == nullptr ? nullptr : GetProcAddress(kernel, "SetDefaultDllDirectories");
    const auto setDefault = reinterpret_cast<SetDefaultDirectories>(reinterpret_cast<void*>(found));
    if (setDefault == nullptr || setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32) == FALSE)
        SetDllDirectoryW(L"");
}

} // namespace torvash
