// SPDX-License-Identifier: MIT
#include "ui/win32/ChineseFont.h"

#include <algorithm>
#include <string_view>

namespace torvash {

namespace {

/** Whether the font has glyphs of its own for Chinese; what it would borrow from linked fonts does not
 *  count. */
bool showsChinese(HFONT font)
{
    const WindowDc screen(nullptr);
    const SelectResult selected(screen.get(), font);
    WORD glyphs[2] = {};
    return GetGlyphIndicesW(screen.get(), L"茶叶", 2, glyphs, GGI_MARK_NONEXISTING_GLYPHS) == 2 &&
           glyphs[0] != 0xFFFF && glyphs[1] != 0xFFFF;
}

} // namespace

ChineseFont ChineseFont::choose(int dpi)
{
    // The characters a font without Chinese borrows from other fonts come out as boxes in bold on some
    // systems, and hard to read at its size on others. The stand-in has the size Chinese UI text has on
    // a Windows set up for Chinese (9 points), or the GUI font's size if that is larger.
    ChineseFont chosen;
    chosen.m_regular = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW look{};
    GetObjectW(chosen.m_regular, sizeof look, &look);
    if (!showsChinese(chosen.m_regular)) {
        for (const std::wstring_view face : {L"Microsoft YaHei", L"SimSun"}) {
            LOGFONTW standIn = look;
            standIn.lfCharSet = DEFAULT_CHARSET;
            standIn.lfHeight = std::min(standIn.lfHeight, static_cast<LONG>(-MulDiv(9, dpi, 72)));
            standIn.lfFaceName[face.copy(standIn.lfFaceName, LF_FACESIZE - 1)] = L'\0';
            UniqueFont font(CreateFontIndirectW(&standIn));
            if (font && showsChinese(font.get())) {
                chosen.m_own = std::move(font);
                chosen.m_regular = chosen.m_own.get();
                look = standIn;
                break;
            }
        }
    }
    look.lfWeight = FW_BOLD;
    chosen.m_bold.reset(CreateFontIndirectW(&look));
    return chosen;
}

} // namespace torvash
