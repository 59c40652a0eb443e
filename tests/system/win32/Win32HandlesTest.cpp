// SPDX-License-Identifier: MIT
// The owners give each handle back with the call that fits it, and a selection is undone before the
// object it selected can be deleted.
#include "system/win32/Win32Handles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <ostream>
#include <utility>

namespace torvash {
namespace {

/** Makes a handle in an owner, reports whether the handle is still alive, and ends the owner. */
struct OwnerCase
{
    const char* name;
    // Gives whether the handle was alive while owned and whether it still is once the owner has
    // ended.
    std::function<std::pair<bool, bool>()> aliveBeforeAndAfter;
};

template <typename Owner, typename Make, typename Alive>
OwnerCase ownerCase(const char* name, Make make, Alive alive)
{
    // The owner lives in a unique_ptr so reset ends it at a chosen point, before alive is asked
    // again about the same handle value; a null handle counts as not made, so alive is never asked
    // about null before the release.
    return {name, [make, alive] {
                auto owner = std::make_unique<Owner>(make());
                const auto handle = owner->get();
                const bool before = handle != nullptr && alive(handle);
                owner.reset();
                return std::pair{before, alive(handle)};
            }};
}

// Found by argument lookup, so gtest prints a failing case by its name rather than its bytes.
void PrintTo(const OwnerCase& ownerCase, std::ostream* out)
{
    *out << ownerCase.name;
}

bool isGdiObject(HGDIOBJ object)
{
    // Gives 0 once a handle no longer names a GDI object, which is how a released font, brush,
    // pen, bitmap or memory DC reads as gone.
    return GetObjectType(object) != 0;
}

class OwnerTest : public testing::TestWithParam<OwnerCase>
{};

TEST_P(OwnerTest, ReleasesItsHandleAtScopeEnd)
{
    const auto [before, after] = GetParam().aliveBeforeAndAfter();
    EXPECT_TRUE(before) << "the handle was not made";
    EXPECT_FALSE(after) << "the handle outlived its owner";
}

// The last argument names each instance after its case, such as Font or Event.
INSTANTIATE_TEST_SUITE_P(
    Handles, OwnerTest,
    testing::Values(ownerCase<UniqueFont>(
                        "Font",
                        [] {
                            return UniqueFont(static_cast<HFONT>(CreateFontW(
                                12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma")));
                        },
                        isGdiObject),
                    ownerCase<UniqueBrush>(
                        "Brush", [] { return UniqueBrush(CreateSolidBrush(RGB(1, 2, 3))); }, isGdiObject),
                    ownerCase<UniquePen>(
                        "Pen", [] { return UniquePen(CreatePen(PS_SOLID, 1, RGB(1, 2, 3))); }, isGdiObject),
                    ownerCase<UniqueBitmap>(
                        "Bitmap", [] { return UniqueBitmap(CreateBitmap(4, 4, 1, 1, nullptr)); },
                        isGdiObject),
                    ownerCase<UniqueDc>(
                        "MemoryDc", [] { return UniqueDc(CreateCompatibleDC(nullptr)); }, isGdiObject),
                    ownerCase<UniqueMenu>(
                        "Menu", [] { return UniqueMenu(CreatePopupMenu()); },
                        [](HMENU menu) { return IsMenu(menu) != FALSE; }),
                    ownerCase<UniqueHandle>(
                        "Event", [] { return UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)); },
                        [](HANDLE event) {
                            DWORD flags = 0;
                            // Fails on a closed handle, so a released event reads as gone.
                            return GetHandleInformation(event, &flags) != FALSE;
                        })),
    [](const testing::TestParamInfo<OwnerCase>& info) { return info.param.name; });

TEST(SelectResultTest, PutsThePreviousObjectBackAtScopeEnd)
{
    const UniqueDc device(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(device);
    const UniquePen pen(CreatePen(PS_SOLID, 3, RGB(0xD2, 0x3C, 0x1E)));
    ASSERT_TRUE(pen);
    // The pen the DC held on creation, which it must hold again once the selection ends.
    const HGDIOBJ previous = GetCurrentObject(device.get(), OBJ_PEN);
    {
        // The selection ends with this scope while pen is still alive; pen, declared after device,
        // is destroyed before it, when the DC no longer holds it.
        const SelectResult selected(device.get(), pen.get());
        EXPECT_EQ(GetCurrentObject(device.get(), OBJ_PEN), pen.get());
    }
    EXPECT_EQ(GetCurrentObject(device.get(), OBJ_PEN), previous);
}

} // namespace
} // namespace torvash
