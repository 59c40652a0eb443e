// SPDX-License-Identifier: MIT
// The window as it opens: its place, frame, controls and list, how the list follows the window's size,
// the keys, the hyperlink, and the marks of the rows' statuses.
#include "run/SearchRun.h"
#include "support/GbkTexts.h"
#include "ui/win32/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <ostream>

namespace torvash {
namespace {

// GetClientRect always reports left and top as 0, so right and bottom are the client width and
// height; if the call fails, the zeroed RECT comes back as an empty area.
RECT clientOf(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    return client;
}

/** Where the rule puts the list in a client area of w x h: left 1, top 32, w - 2 by h - 33. */
Place fittedListPlace(const RECT& client)
{
    // Worked example: a client area of 584 x 361 gives Place{1, 32, 582, 328}. The 0L keeps
    // std::max on LONG, the type of RECT's fields. It clamps a collapsed client area, such as 0 x
    // 0 while minimised, to a size of 0 by 0 rather than -2 by -33.
    return Place{1, 32, std::max(0L, client.right - 2), std::max(0L, client.bottom - 33)};
}

/** Presses a key with modifiers through the system's input queue, as a keyboard would. */
void pressKey(WORD key, std::initializer_list<WORD> modifiers = {})
{
    // Each key becomes one INPUT record. For example, pressKey(VK_ESCAPE, {VK_SHIFT}) builds four
    // records: Shift down, Esc down, Esc up, Shift up.
    std::vector<INPUT> inputs;
    const auto add = [&inputs](WORD code, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = code;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    // Modifiers go down in the order given before the key. They are released in reverse order
    // afterwards, so the presses nest as they would on a keyboard.
    for (const WORD modifier : modifiers)
        add(modifier, false);
    add(key, false);
    add(key, true);
    for (auto modifier = std::rbegin(modifiers); modifier != std::rend(modifiers); ++modifier)
        add(*modifier, true);
    // One SendInput call puts all the records into the input queue together, so no other input can
    // land between them. The keys reach whichever window has the keyboard focus at that moment.
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

/** The pixels of a window's client area that match `wanted`, as the screen shows them. */
int countPixels(HWND window, const RECT& area, const std::function<bool(COLORREF)>& wanted)
{
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    const HDC source = GetDC(window);
    const HDC copy = CreateCompatibleDC(source);
    BITMAPINFO format{};
    // The negative height makes the DIB top-down, so pixel index `at` is y * width + x, counted
    // from the top row. 32 bits per pixel with BI_RGB gives one uint32_t per pixel and no row
    // padding.
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP picture = CreateDIBSection(copy, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(copy, picture);
    // The source DC belongs to the window's client area, so `area` is in client coordinates. The
    // copy holds what is drawn there at this moment.
    BitBlt(copy, 0, 0, width, height, source, area.left, area.top, SRCCOPY);
    int count = 0;
    const auto* pixels = static_cast<const uint32_t*>(bits);
    for (int at = 0; at < width * height; ++at) {
        const uint32_t pixel = pixels[at]; // 0x00RRGGBB
        // The DIB stores red in bits 16 to 23, but a COLORREF keeps red in its low byte. The
        // channels are therefore split out and rebuilt with RGB before `wanted` sees them.
        if (wanted(RGB((pixel >> 16U) & 0xFFU, (pixel >> 8U) & 0xFFU, pixel & 0xFFU)))
            ++count;
    }
    // The old bitmap goes back into the memory DC before the DIB section is deleted, so the DIB is
    // no longer selected when DeleteObject frees it.
    SelectObject(copy, previous);
    DeleteObject(picture);
    DeleteDC(copy);
    ReleaseDC(window, source);
    return count;
}

bool reddish(COLORREF colour)
{
    // Strong red with little green and blue counts as reddish. For example, RGB(200, 40, 40)
    // passes, while a grey of RGB(128, 128, 128) fails on both green and blue.
    return GetRValue(colour) > 150 && GetGValue(colour) < 90 && GetBValue(colour) < 90;
}

class MainWindowTest : public WindowTest
{};

TEST_F(MainWindowTest, OpensCentredWithItsCaptionOuterSizeAndFixedFrame)
{
    const HWND window = m_window->handle();
    EXPECT_EQ(windowText(window), L"Torvash");
    RECT outer{};
    GetWindowRect(window, &outer);
    // The window is expected centred on the primary screen, using integer division. On a 1920 x
    // 1080 screen that puts it at left 663 and top 343.
    const int left = (GetSystemMetrics(SM_CXSCREEN) - 594) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - 393) / 2;
    EXPECT_EQ(placeOf(outer), (Place{left, top, 594, 393}));

    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    // Each of the four caption parts must be fully set in the style. The hex output names any part
    // that is missing.
    for (const DWORD part : {static_cast<DWORD>(WS_CAPTION), static_cast<DWORD>(WS_SYSMENU),
                             static_cast<DWORD>(WS_MINIMIZEBOX), static_cast<DWORD>(WS_MAXIMIZEBOX)})
        EXPECT_EQ(style & part, part) << std::hex << part;
    EXPECT_EQ(style & WS_THICKFRAME, 0U) << "the border could be dragged to resize";
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(GetMenu(window), nullptr) << "the window shows no menu titles";
}

TEST_F(MainWindowTest, ListFitsTheClientAreaRightAfterShowNotItsStoredPlace)
{
    const RECT client = clientOf(m_window->handle());
    // This guards the fitted place, so the comparison is made against a real width rather than one
    // clamped to 0.
    ASSERT_GT(client.right, 2);
    EXPECT_EQ(placeInParent(list()), fittedListPlace(client));
    // The list must not keep this fixed rectangle at left 0. It has to be refitted to the client
    // area once the window shows.
    EXPECT_NE(placeInParent(list()), (Place{0, 32, 584, 328}));
}

// Each case is one control as the window creates it. `place` is in the parent's client
// coordinates, and `tabStop` says whether WS_TABSTOP must be set.
struct ControlCase
{
    const char* id;
    ControlId control;
    const wchar_t* className;
    Place place;
    const wchar_t* text;
    bool tabStop;
};

// Google Test prints a failing parameter through this overload, so a failure names the case by its
// id rather than dumping the struct's bytes.
void PrintTo(const ControlCase& control, std::ostream* out)
{
    *out << control.id;
}

class ControlTest : public WindowTest, public ::testing::WithParamInterface<ControlCase>
{};

TEST_P(ControlTest, StandsInItsPlaceWithItsStartingTextAndTheWindowsFont)
{
    const ControlCase& expected = GetParam();
    const HWND control = this->control(expected.control);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(className(control), expected.className);
    EXPECT_EQ(placeInParent(control), expected.place);
    EXPECT_EQ(windowText(control), expected.text);
    EXPECT_TRUE(IsWindowVisible(control));
    EXPECT_TRUE(IsWindowEnabled(control));
    EXPECT_EQ((GetWindowLongPtrW(control, GWL_STYLE) & WS_TABSTOP) != 0, expected.tabStop);
    // The list's font stands in for the window's font: every control must answer WM_GETFONT with
    // the same handle.
    EXPECT_EQ(SendMessageW(control, WM_GETFONT, 0, 0), SendMessageW(list(), WM_GETFONT, 0, 0))
        << "not the window's font";
}

/** Whether the font has glyphs of its own for Chinese, so that none comes out as a box. */
bool showsChinese(HFONT font)
{
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(screen, font);
    WORD glyphs[3] = {};
    // With GGI_MARK_NONEXISTING_GLYPHS, a character the font lacks comes back as index 0xFFFF
    // instead of the default glyph. The return value counts the characters converted.
    const DWORD found = GetGlyphIndicesW(screen, L"关键词", 3, glyphs, GGI_MARK_NONEXISTING_GLYPHS);
    // The screen DC gets its old font back before it is released, so the selected font stays with
    // the caller.
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    // All three characters must be converted, and none may be marked missing.
    return found == 3 && std::count(std::begin(glyphs), std::end(glyphs), 0xFFFF) == 0;
}

LONG pixelHeight(HFONT font)
{
    LOGFONTW description{};
    GetObjectW(font, sizeof description, &description);
    // lfHeight is negative when it gives the character height and positive when it gives the cell
    // height. Taking the magnitude lets -12 and 12 compare equal.
    return std::abs(description.lfHeight);
}

TEST_F(MainWindowTest, ControlsShareTheGuiFontOrAChineseFontOfAtLeastItsSize)
{
    const auto gui = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const auto font = reinterpret_cast<HFONT>(SendMessageW(list(), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    // When the stock GUI font already shows Chinese, the controls must use that very handle. Only
    // otherwise may a substitute font appear, and it must then show Chinese and be at least as
    // tall.
    if (showsChinese(gui)) {
        EXPECT_EQ(font, gui);
        return;
    }
    EXPECT_TRUE(showsChinese(font)) << "Chinese would show as boxes";
    EXPECT_GE(pixelHeight(font), pixelHeight(gui));
}

// The name generator turns each case's id into the test's name, for example
// Controls/ControlTest.SearchButton. The two captions are the only controls without a tab stop.
INSTANTIATE_TEST_SUITE_P(
    Controls, ControlTest,
    ::testing::Values(
        ControlCase{
            "KeywordCaption", ControlId::KeywordCaption, L"Static", {4, 5, 46, 24}, L"关键词：", false},
        ControlCase{"KeywordField", ControlId::KeywordField, L"Edit", {55, 1, 120, 30}, L"", true},
        ControlCase{
            "SellerCaption", ControlId::SellerCaption, L"Static", {187, 6, 44, 24}, L"旺旺名：", false},
        ControlCase{"SellerField", ControlId::SellerField, L"Edit", {236, 1, 120, 30}, L"", true},
        ControlCase{"SearchButton", ControlId::SearchButton, L"Button", {359, 1, 67, 29}, L"查找", true},
        ControlCase{"Hyperlink", ControlId::Hyperlink, L"Static", {427, 5, 73, 24}, L"Morvale", false}),
    [](const auto& info) { return std::string(info.param.id); });

TEST_F(MainWindowTest, FieldsCentreTheirTextAndTheButtonIsNoDefaultButton)
{
    for (const ControlId field : {ControlId::KeywordField, ControlId::SellerField}) {
        const auto style = GetWindowLongPtrW(control(field), GWL_STYLE);
        // Both fields must centre their text and set none of the other listed edit styles. They
        // must also carry the sunken client edge.
        EXPECT_EQ(style & ES_CENTER, ES_CENTER);
        EXPECT_EQ(style & (ES_PASSWORD | ES_READONLY | ES_UPPERCASE | ES_LOWERCASE | ES_NOHIDESEL), 0);
        EXPECT_NE(GetWindowLongPtrW(control(field), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    }
    // BS_TYPEMASK isolates the button type. A plain push button rather than BS_DEFPUSHBUTTON is
    // what keeps Enter from triggering it (see KeyTest).
    EXPECT_EQ(GetWindowLongPtrW(control(ControlId::SearchButton), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
}

TEST_F(MainWindowTest, FieldsShowTheirLineInTheMiddleOfTheirHeight)
{
    for (const ControlId field : {ControlId::KeywordField, ControlId::SellerField}) {
        const HWND edit = control(field);
        RECT outer{};
        RECT client{};
        GetWindowRect(edit, &outer);
        GetClientRect(edit, &client);
        // Two POINTs map the client RECT into screen coordinates, the same coordinates
        // GetWindowRect uses. That lets it be measured against the outer rectangle.
        MapWindowPoints(edit, nullptr, reinterpret_cast<POINT*>(&client), 2);
        const LONG above = client.top - outer.top;
        const LONG below = outer.bottom - client.bottom;
        // The text line counts as centred when the space above and below differ by at most one
        // pixel. For example, a 30-pixel field with a 16-pixel client area leaves 7 above and 7
        // below.
        EXPECT_LE(std::abs(above - below), 1) << above << " above the line, " << below << " below";
        // The space above must exceed the edge plus 2 pixels, so a client area that starts just
        // under the border fails even when the two bands happen to match.
        EXPECT_GT(above, GetSystemMetrics(SM_CYEDGE) + 2) << "the line is at the top of the field";

        // The bands above and below the line are the field's white, not the dialog's grey; and the
        // typed text still reads back.
        const RECT band = {client.left - outer.left, 1 + GetSystemMetrics(SM_CYEDGE),
                           client.right - outer.left, client.top - outer.top};
        // A window DC is measured from the outer top-left corner, which is why the band was offset
        // from outer.left and outer.top and starts below the edge.
        const HDC device = GetWindowDC(edit);
        // One pixel in the middle of the upper band is sampled. It must be pure white.
        const COLORREF shown = GetPixel(device, (band.left + band.right) / 2, (band.top + band.bottom) / 2);
        ReleaseDC(edit, device);
        EXPECT_EQ(shown, RGB(0xFF, 0xFF, 0xFF));
        SetWindowTextW(edit, L"abc");
        wchar_t text[8] = {};
        // The buffer of 8 holds "abc" and its terminator, so a field whose line was moved must
        // still return its text whole.
        GetWindowTextW(edit, text, 8);
        EXPECT_STREQ(text, L"abc");
    }
}

TEST_F(MainWindowTest, ListShowsThreeFixedColumnsAndSelectsOneWholeRow)
{
    const wchar_t* const headers[] = {L"页数", L"宝贝名称", L"宝贝链接"};
    const int widths[] = {50, 300, 220};
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        wchar_t header[64] = {};
        LVCOLUMNW read{};
        read.mask = LVCF_TEXT | LVCF_FMT;
        read.pszText = header;
        read.cchTextMax = 64;
        // LVM_GETCOLUMNW returns FALSE for a column that does not exist, so the ASSERT stops here
        // when one of the three is missing.
        ASSERT_TRUE(SendMessageW(list(), LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&read)));
        EXPECT_STREQ(header, headers[column]);
        EXPECT_EQ(read.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
        // Worked numbers: the three widths add up to 570 pixels.
        EXPECT_EQ(SendMessageW(list(), LVM_GETCOLUMNWIDTH, column, 0), widths[column]);
    }
    LVCOLUMNW none{};
    none.mask = LVCF_WIDTH;
    // Asking for index 3 must fail, which proves there are exactly three columns.
    EXPECT_FALSE(SendMessageW(list(), LVM_GETCOLUMNW, 3, reinterpret_cast<LPARAM>(&none)));

    const auto style = GetWindowLongPtrW(list(), GWL_STYLE);
    EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_EQ(style & LVS_SINGLESEL, LVS_SINGLESEL);
    EXPECT_EQ(style & (LVS_SHOWSELALWAYS | LVS_EDITLABELS | LVS_SORTASCENDING | LVS_SORTDESCENDING |
                       LVS_NOCOLUMNHEADER),
              0);
    // Extended list-view styles are not kept in GWL_EXSTYLE, so they are read through
    // LVM_GETEXTENDEDLISTVIEWSTYLE.
    const auto extended = SendMessageW(list(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    EXPECT_EQ(extended & LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    EXPECT_EQ(extended & (LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_HEADERDRAGDROP | LVS_EX_TRACKSELECT),
              0);
}

TEST_F(MainWindowTest, ListFollowsMinimiseMaximiseAndRestoreWhileTheOtherControlsStay)
{
    const HWND window = m_window->handle();
    const auto fixedPlaces = [this] {
        std::vector<Place> places;
        for (const ControlId id :
             {ControlId::KeywordCaption, ControlId::KeywordField, ControlId::SellerCaption,
              ControlId::SellerField, ControlId::SearchButton, ControlId::Hyperlink})
            places.push_back(placeInParent(control(id)));
        return places;
    };
    // The other controls' places and the restored client area are recorded first. Later steps
    // compare against them.
    const auto before = fixedPlaces();
    const RECT restored = clientOf(window);

    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(pump([window] { return IsIconic(window) != FALSE; }, 2s));
    // While the window is minimised, the list's client area must collapse to nothing, which
    // matches the clamp in fittedListPlace.
    EXPECT_EQ(placeOf(clientOf(list())), (Place{0, 0, 0, 0}));

    ShowWindow(window, SW_MAXIMIZE);
    ASSERT_TRUE(pump([window] { return IsZoomed(window) != FALSE; }, 2s));
    // Pumping a little longer lets the size messages that follow the state change arrive before
    // anything is measured.
    pumpFor(50ms);
    const RECT maximised = clientOf(window);
    EXPECT_GT(maximised.right, restored.right);
    EXPECT_GT(maximised.bottom, restored.bottom);
    EXPECT_EQ(placeInParent(list()), fittedListPlace(maximised));
    EXPECT_EQ(fixedPlaces(), before);

    ShowWindow(window, SW_RESTORE);
    ASSERT_TRUE(pump([window] { return !IsZoomed(window) && !IsIconic(window); }, 2s));
    pumpFor(50ms);
    // Restoring must bring back the exact client area from before minimising, and the list must be
    // refitted to it.
    EXPECT_EQ(placeOf(clientOf(window)), placeOf(restored));
    EXPECT_EQ(placeInParent(list()), fittedListPlace(restored));
    EXPECT_EQ(fixedPlaces(), before);
}

struct KeyCase
{
    const char* id;
    ControlId focus;
};

void PrintTo(const KeyCase& key, std::ostream* out)
{
    *out << key.id;
}

class KeyTest : public WindowTest, public ::testing::WithParamInterface<KeyCase>
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first because the two hooks are installed on the m_window it
        // provides.
        WindowTest::SetUp();
        m_window->setClosingStep([this] { ++m_closings; });
        m_window->setSearchStarter([this] { ++m_searches; });
    }

    // These count calls to the closing step and to the search starter, so the test can tell a
    // close or a search that should not have happened.
    int m_closings = 0;
    int m_searches = 0;
};

TEST_P(KeyTest, OnlyAPlainEscClosesTheWindow)
{
    const HWND target = control(GetParam().focus);
    SetFocus(target);
    ASSERT_EQ(GetFocus(), target);

    // Shift+Esc and Ctrl+Esc must each leave the window open.
    for (const WORD modifier : {VK_SHIFT, VK_CONTROL}) {
        pressKey(VK_ESCAPE, {modifier});
        pumpFor(100ms, m_window.get());
        EXPECT_TRUE(m_window->isOpen()) << "closed with modifier " << modifier;
    }
    pressKey(VK_RETURN);
    pressKey(VK_F1);
    pumpFor(100ms, m_window.get());
    EXPECT_TRUE(m_window->isOpen());
    // Enter must not start a search from any focused control, and F1 must not close the window.
    EXPECT_EQ(m_searches, 0) << "the button is no default button";
    // The focus must still be on the starting control, so the plain Esc below is pressed from the
    // same place.
    ASSERT_EQ(GetFocus(), target);

    pressKey(VK_ESCAPE);
    EXPECT_TRUE(pump([this] { return !m_window->isOpen(); }, 2s));
    // A single Esc must run the closing step exactly once and start no search.
    EXPECT_EQ(m_closings, 1);
    EXPECT_EQ(m_searches, 0);
}

// Esc handling is checked with the focus on each of the four focusable controls.
INSTANTIATE_TEST_SUITE_P(Focus, KeyTest,
                         ::testing::Values(KeyCase{"KeywordField", ControlId::KeywordField},
                                           KeyCase{"SellerField", ControlId::SellerField},
                                           KeyCase{"ResultList", ControlId::ResultList},
                                           KeyCase{"SearchButton", ControlId::SearchButton}),
                         [](const auto& info) { return std::string(info.param.id); });

TEST_F(MainWindowTest, TabWalksTheListTheFieldsAndTheButtonOnly)
{
    SetFocus(list());
    for (const ControlId next :
         {ControlId::KeywordField, ControlId::SellerField, ControlId::SearchButton, ControlId::ResultList}) {
        pressKey(VK_TAB);
        // SendInput is asynchronous, so the test pumps for up to a second until the focus reaches
        // the next control. The order ends by wrapping back to the list, and the captions and the
        // hyperlink are never visited.
        EXPECT_TRUE(pump([&] { return GetFocus() == control(next); }, 1s)) << static_cast<int>(next);
    }
}

struct DragCase
{
    const char* id;
    // When `pressedOn` is empty, the press lands on the window's own background. `moves` says
    // whether the drag must move the window.
    std::optional<ControlId> pressedOn; // nothing: the window's own background
    bool moves;
};

void PrintTo(const DragCase& drag, std::ostream* out)
{
    *out << drag.id;
}

class DragTest : public WindowTest, public ::testing::WithParamInterface<DragCase>
{};

TEST_P(DragTest, APressOnTheBackgroundOrACaptionMovesTheWindowAsItsCaptionWould)
{
    const DragCase& drag = GetParam();
    // The starter is stubbed, so a press that ends on the button cannot begin a real search.
    m_window->setSearchStarter([] {});
    POINT start{};
    if (drag.pressedOn) {
        RECT place{};
        GetWindowRect(control(*drag.pressedOn), &place);
        start = {(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    } else {
        start = {520, 15}; // right of the hyperlink, above the list
        ClientToScreen(m_window->handle(), &start);
    }
    RECT before{};
    GetWindowRect(m_window->handle(), &before);
    // The press carries no move flag, so it happens at the current cursor position. The cursor is
    // set there first, and a short pump lets the window see it.
    SetCursorPos(start.x, start.y);
    pumpFor(50ms, m_window.get());

    // All at once: a move started by the press takes the rest of the input in a loop of its own.
    std::vector<INPUT> inputs;
    const auto add = [&inputs](DWORD flags, LONG dx, LONG dy) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dx = dx;
        input.mi.dy = dy;
        input.mi.dwFlags = flags;
        inputs.push_back(input);
    };
    add(MOUSEEVENTF_LEFTDOWN, 0, 0);
    // Eight relative steps of 5 by 4 add up to a drag of 40 pixels right and 32 down. The `moved`
    // check looks for exactly that.
    for (int step = 0; step < 8; ++step)
        add(MOUSEEVENTF_MOVE, 5, 4);
    add(MOUSEEVENTF_LEFTUP, 0, 0);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    const auto moved = [&] {
        RECT now{};
        GetWindowRect(m_window->handle(), &now);
        return now.left - before.left == 40 && now.top - before.top == 32;
    };
    // A drag that should move the window gets 2 seconds to do so. One that should not gets 300 ms,
    // in which pump must return false, and the outer rectangle must then be unchanged.
    EXPECT_EQ(pump(moved, drag.moves ? 2s : 300ms), drag.moves);
    if (!drag.moves) {
        RECT after{};
        GetWindowRect(m_window->handle(), &after);
        EXPECT_EQ(placeOf(after), placeOf(before));
    }
}

INSTANTIATE_TEST_SUITE_P(Presses, DragTest,
                         ::testing::Values(DragCase{"Background", std::nullopt, true},
                                           DragCase{"KeywordCaption", ControlId::KeywordCaption, true},
                                           DragCase{"SellerCaption", ControlId::SellerCaption, true},
                                           DragCase{"KeywordField", ControlId::KeywordField, false},
                                           DragCase{"SearchButton", ControlId::SearchButton, false},
                                           DragCase{"Hyperlink", ControlId::Hyperlink, false},
                                           DragCase{"ResultList", ControlId::ResultList, false}),
                         [](const auto& info) { return std::string(info.param.id); });

TEST_F(MainWindowTest, EscStillClosesOnceARunHasDisabledTheFocusedButton)
{
    const HWND button = control(ControlId::SearchButton);
    SetFocus(button);
    // Starting a run disables the focused button. The focus must still land on some child of the
    // window so that Esc reaches it.
    controls().SetRunning(true);
    EXPECT_FALSE(IsWindowEnabled(button));
    const HWND focus = GetFocus();
    EXPECT_TRUE(focus != nullptr && IsChild(m_window->handle(), focus)) << "no control has the focus";

    pressKey(VK_ESCAPE);
    EXPECT_TRUE(pump([this] { return !m_window->isOpen(); }, 2s));
}

TEST_F(MainWindowTest, HyperlinkOpensTheForumOnALeftPressOnly)
{
    const HWND hyperlink = control(ControlId::Hyperlink);
    // Right and middle presses are sent straight to the hyperlink and must open nothing.
    for (const UINT press : {WM_RBUTTONDOWN, WM_MBUTTONDOWN})
        SendMessageW(hyperlink, press, 0, MAKELPARAM(10, 10));
    EXPECT_TRUE(m_opened.empty());

    SendMessageW(hyperlink, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    // One left press must open exactly one address.
    EXPECT_EQ(m_opened, std::vector<std::wstring>{L"http://forum.morvale.example/"});
}

TEST_F(MainWindowTest, HyperlinkTurnsRedUnderThePointerAndBackWhenItLeaves)
{
    const HWND hyperlink = control(ControlId::Hyperlink);
    RECT area = clientOf(hyperlink);
    const auto redPixels = [&] {
        // RDW_UPDATENOW repaints the hyperlink before counting, so the count sees its current
        // colour rather than a stale one.
        RedrawWindow(hyperlink, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return countPixels(hyperlink, area, reddish);
    };
    // The cursor goes to a screen corner first, so the hyperlink starts out not hovered.
    SetCursorPos(10, 10);
    pumpFor(50ms, m_window.get());
    // A zero baseline ensures that any red found later comes from hovering.
    ASSERT_EQ(redPixels(), 0);

    RECT onScreen{};
    GetWindowRect(hyperlink, &onScreen);
    SetCursorPos((onScreen.left + onScreen.right) / 2, (onScreen.top + onScreen.bottom) / 2);
    EXPECT_TRUE(pump([&] { return redPixels() > 0; }, 2s)) << "the hyperlink did not turn red";

    SetCursorPos(10, 10);
    EXPECT_TRUE(pump([&] { return redPixels() == 0; }, 2s)) << "the hyperlink stayed red";
}

TEST_F(MainWindowTest, RowsShowTheirStatusFoundOnGreenFailedAndEmptyInRed)
{
    addRow("001", kTea, "//item.demo.test/item.htm?id=1", RowStatus::Found);
    addRow("002", kNotFound, "", RowStatus::Absent);
    addRow("003",
           "\xBC\xD3\xD4\xD8\xCA\xA7\xB0\xDC\xA3\xBA"
           "HTTP 503",
           "", RowStatus::Failed); // 加载失败：
    // 页面没有商品
    addRow("004", "\xD2\xB3\xC3\xE6\xC3\xBB\xD3\xD0\xC9\xCC\xC6\xB7", "", RowStatus::Empty);
    // The focus goes to a field before the list repaints, so the rows are checked as drawn while
    // the list does not have the focus.
    SetFocus(control(ControlId::KeywordField));
    UpdateWindow(list());
    pumpFor(50ms, m_window.get());

    const auto rowArea = [this](int row) {
        RECT bounds{};
        // LVM_GETITEMRECT takes the wanted part of the item in `left` on input. LVIR_BOUNDS asks
        // for the whole row.
        bounds.left = LVIR_BOUNDS;
        SendMessageW(list(), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
        return bounds;
    };
    // Green means an exact match with the found colour, so anti-aliased text pixels do not count.
    const auto green = [](COLORREF colour) { return colour == MainWindow::kFoundBackground; };
    const RECT found = rowArea(0);
    // More than a quarter of the found row must be green. For a 570 x 17 row that is more than
    // 2422 of 9690 pixels.
    EXPECT_GT(countPixels(list(), found, green), (found.right - found.left) * (found.bottom - found.top) / 4);
    EXPECT_EQ(countPixels(list(), rowArea(1), green), 0);
    EXPECT_EQ(countPixels(list(), rowArea(2), green), 0);
    EXPECT_GT(countPixels(list(), rowArea(2), reddish), 0) << "the failed row is not red";
    EXPECT_GT(countPixels(list(), rowArea(3), reddish), 0) << "the row of a page without listings is not red";
    EXPECT_EQ(countPixels(list(), rowArea(3), green), 0);
    EXPECT_EQ(countPixels(list(), rowArea(1), reddish), 0);
}

/** The text of the tip that shows, or nothing while none shows. */
std::wstring shownTip()
{
    // The first tooltip window on this thread that reports a current tool supplies the text. If
    // none reports one, the result is empty.
    for (const HWND tip : threadWindowsOfClass(TOOLTIPS_CLASSW)) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        if (!SendMessageW(tip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&tool)))
            continue;
        wchar_t text[512] = {};
        tool.lpszText = text;
        // lpszText points at the local buffer, and TTM_GETTEXTW copies at most 512 characters into
        // it.
        SendMessageW(tip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
        return text;
    }
    return {};
}

TEST_F(MainWindowTest, FoundAndFailedRowsTellTheirPlaceOrReasonInATipUnderThePointer)
{
    // The found row carries its page number, position on the page and overall rank. The tip below
    // gives these as 7, 3 and 267.
    controls().AddResultRow(ResultRow{.page = "007",
                                      .title = kTea,
                                      .link = "//item.demo.test/item.htm?id=1",
                                      .status = RowStatus::Found,
                                      .pageNumber = 7,
                                      .position = 3,
                                      .rank = 267});
    addRow("008", kNotFound, "", RowStatus::Absent);
    controls().AddResultRow(ResultRow{.page = "009",
                                      .title = "\xBC\xD3\xD4\xD8\xCA\xA7\xB0\xDC\xA3\xBA"
                                               "HTTP 503",
                                      .status = RowStatus::Failed,
                                      .pageNumber = 9});
    // 页面没有商品
    controls().AddResultRow(ResultRow{.page = "010",
                                      .title = "\xD2\xB3\xC3\xE6\xC3\xBB\xD3\xD0\xC9\xCC\xC6\xB7",
                                      .status = RowStatus::Empty,
                                      .pageNumber = 10});
    const auto pointAtRow = [this](int row) {
        RECT cell{};
        // LVIR_LABEL gives the first column's label cell, so the pointer rests on text in that
        // row.
        cell.left = LVIR_LABEL;
        SendMessageW(list(), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&cell));
        POINT at{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        ClientToScreen(list(), &at);
        SetCursorPos(at.x, at.y);
    };
    struct Expected
    {
        int row;
        const wchar_t* tip;
    };
    for (const Expected& expected :
         {Expected{0, L"第 007 页，本页第 3 个，总第 267 个"}, Expected{2, L"第 009 页：加载失败：HTTP 503"},
          Expected{3, L"第 010 页：页面没有商品"}, Expected{1, L""}}) {
        SCOPED_TRACE(expected.row);
        pointAtRow(expected.row);
        std::wstring tip;
        const bool shown = pump(
            [&] {
                tip = shownTip();
                return !tip.empty();
            },
            *expected.tip != L'\0' ? 5s : 1500ms);
        EXPECT_EQ(shown, *expected.tip != L'\0');
        EXPECT_EQ(tip, expected.tip);
    }
}

TEST_F(MainWindowTest, FrontEndShowsTheRunsProgressInTheCaptionUntilItEnds)
{
    controls().ShowProgress(37);
    // Progress 37 must show in the caption after an em dash, as 37/100.
    EXPECT_EQ(windowText(m_window->handle()), L"Torvash \u2014 37/100");
    // Ending the run, even with an empty summary, restores the plain caption.
    controls().RunEnded(RunSummary{});
    EXPECT_EQ(windowText(m_window->handle()), L"Torvash");
}

TEST_F(MainWindowTest, CharacterWithoutAGbkFormIsNamedAndStartsNoSearch)
{
    int searches = 0;
    m_window->setSearchStarter([&searches] { ++searches; });
    SetWindowTextW(control(ControlId::KeywordField), L"茶叶");
    // The cup character lies outside the Basic Multilingual Plane, so it takes a surrogate pair in
    // UTF-16.
    SetWindowTextW(control(ControlId::SellerField), L"店\U0001F375"); // a cup of tea, beyond the BMP
    // The watcher records the message boxes shown for the window, with their text and caption.
    DialogWatcher watcher(m_window->handle());

    SendMessageW(control(ControlId::SearchButton), BM_CLICK, 0, 0);

    EXPECT_EQ(searches, 0);
    // Exactly one box must appear, it must name the offending character, and no search may start.
    ASSERT_EQ(watcher.boxes.size(), 1U);
    EXPECT_EQ(watcher.boxes[0].text, L"“\U0001F375”不能用于查询：这个字符没有 GBK 编码");
    EXPECT_EQ(watcher.boxes[0].caption, L"信息：");

    SetWindowTextW(control(ControlId::SellerField), L"茶叶旗舰店");
    SendMessageW(control(ControlId::SearchButton), BM_CLICK, 0, 0);
    EXPECT_EQ(searches, 1);
    // Once the seller contains only characters with a GBK form, the click starts one search and
    // shows no further box.
    EXPECT_EQ(watcher.boxes.size(), 1U);
}

} // namespace
} // namespace torvash
