// SPDX-License-Identifier: MIT
#include "ui/win32/DrawnIcon.h"

#include <algorithm>

namespace torvash {

namespace {

/** The shapes at `size` pixels onto what `canvas` has selected; for the mask black on white, white
 *  being transparent. */
void drawShapes(HDC canvas, int size, bool forMask)
{
    // Shapes are laid out on a 64-unit grid and scaled to `size`. At size 32, at(12) is MulDiv(12,
    // 32, 64) = 6, and at size 48 it is 9.
    const auto at = [size](int unitsOf64) { return MulDiv(unitsOf64, size, 64); };
    // In the mask every shape is black, so the icon shows the colour bitmap there. Around the
    // shapes the mask stays white and the colour bitmap stays black, so the screen shows through
    // unchanged.
    const auto paint = [&](COLORREF colour) { return forMask ? RGB(0, 0, 0) : colour; };
    const RECT all{0, 0, size, size};
    FillRect(canvas, &all, static_cast<HBRUSH>(GetStockObject(forMask ? WHITE_BRUSH : BLACK_BRUSH)));
    {
        // std::max(1, …) keeps the border at least one pixel wide at small sizes, where the scaled
        // width would otherwise round to 0.
        const UniquePen border(CreatePen(PS_SOLID, std::max(1, at(2)), paint(RGB(0x55, 0x55, 0x55))));
        const UniqueBrush paper(CreateSolidBrush(paint(RGB(0xF4, 0xF1, 0xE8))));
        // The selections are declared after the pen and brush, so they are destroyed first, in
        // reverse order of declaration, before the objects they selected.
        const SelectResult pen(canvas, border.get());
        const SelectResult brush(canvas, paper.get());
        RoundRect(canvas, at(4), at(6), at(48), at(58), at(12), at(12));
    }
    {
        const UniquePen line(CreatePen(PS_SOLID, std::max(1, at(4)), paint(RGB(0x9A, 0x9A, 0x9A))));
        const SelectResult pen(canvas, line.get());
        // Draws three rows, at y = 18, 28 and 38; the next step, 48, is past 46.
        for (int y = 18; y <= 46; y += 10) {
            MoveToEx(canvas, at(12), at(y), nullptr);
            LineTo(canvas, at(38), at(y));
        }
    }
    const UniquePen lens(CreatePen(PS_SOLID, std::max(1, at(6)), paint(RGB(0xD2, 0x3C, 0x1E))));
    const SelectResult pen(canvas, lens.get());
    // With the hollow stock brush the ellipse's inside is left unpainted, so the rows drawn before
    // show through the lens.
    const SelectResult hollow(canvas, GetStockObject(NULL_BRUSH));
    Ellipse(canvas, at(28), at(24), at(52), at(48));
    // This is the handle, from near the ellipse's lower right out towards the icon's corner.
    MoveToEx(canvas, at(49), at(45), nullptr);
    LineTo(canvas, at(58), at(56));
}

} // namespace

UniqueIcon drawProgramIcon(int size)
{
    const WindowDc screen(nullptr);
    const UniqueDc canvas(CreateCompatibleDC(screen.get()));
    // The bitmap is made compatible with the screen rather than the memory DC, so it has the
    // screen's colour format; a fresh memory DC holds only a monochrome bitmap.
    const UniqueBitmap colour(CreateCompatibleBitmap(screen.get(), size, size));
    const UniqueBitmap mask(CreateBitmap(size, size, 1, 1, nullptr));
    // If any object could not be made, an empty icon is returned.
    if (!canvas || !colour || !mask)
        return {};
    // Each bitmap is selected in turn, and the selection ends with its iteration, before the next
    // bitmap is selected.
    for (const HBITMAP target : {colour.get(), mask.get()}) {
        const SelectResult selected(canvas.get(), target);
        drawShapes(canvas.get(), size, target == mask.get());
    }
    // TRUE makes this an icon, so the two hotspot fields are ignored.
    ICONINFO parts{TRUE, 0, 0, mask.get(), colour.get()};
    return UniqueIcon(CreateIconIndirect(&parts)); // copies both bitmaps
}

} // namespace torvash
