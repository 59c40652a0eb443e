// SPDX-License-Identifier: MIT
#pragma once

#include "system/win32/Win32Handles.h"

#include <windows.h>

namespace torvash {

/**
 * The window's font and its bold form: the system's GUI font, unless it has no Chinese of its own (on a
 * Windows not set up for Chinese), in which case the system's Chinese UI font stands in.
 */
class ChineseFont
{
public:
    /** Chooses the font for a screen of `dpi` dots per inch. */
    static ChineseFont choose(int dpi);

    /** The stock GUI font or one of this object's; valid while this object lives. */
    [[nodiscard]] HFONT regular() const { return m_regular; }
    /** Null when it could not be made. */
    [[nodiscard]] HFONT bold() const { return m_bold.get(); }

private:
    ChineseFont() = default;

    HFONT m_regular = nullptr;
    UniqueFont m_own; // the stand-in, when one was needed
    UniqueFont m_bold;
};

} // namespace torvash
