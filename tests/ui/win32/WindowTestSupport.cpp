// SPDX-License-Identifier: MIT
#include "ui/win32/WindowTestSupport.h"

#include <algorithm>

namespace torvash {

// Dispatches every queued message of this thread, checking the condition after each one and again
// once the queue is empty, so it returns true as soon as it holds and false once the deadline
// passes; when a window is given, its own key translation gets each message first, so keys such as
// Esc take the program's path.
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout, MainWindow* window)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                continue; // a closing step's; the test goes on
            if (window == nullptr || !window->translateWindowKeys(message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (condition())
                return true;
        }
        if (condition())
            return true;
        // Rounding up keeps a sub-millisecond remainder as time left (0.4 ms becomes 1 ms), and
        // the wait below is capped at 5 ms, so 12 ms left waits 5 ms and 3 ms left waits 3 ms.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        // Conditions on other threads' work send no message: look again every few milliseconds.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(std::min<long long>(left.count(), 5)),
                                    QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

void pumpFor(std::chrono::milliseconds time, MainWindow* window)
{
    // The condition never holds, so this always pumps for the whole time; with 0 ms it dispatches
    // what is already queued and returns.
    pumpUntil([] { return false; }, time, window);
}

std::wstring windowText(HWND window)
{
    // One extra slot for the terminator; GetWindowTextW returns the count copied without it, so
    // the resize drops it and any surplus.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring className(HWND window)
{
    wchar_t name[256] = {};
    // A failed call returns 0 and gives an empty name; names longer than 255 characters are cut.
    return std::wstring(name, static_cast<size_t>(GetClassNameW(window, name, 256)));
}

void PrintTo(const Place& place, std::ostream* out)
{
    *out << "(" << place.left << ", " << place.top << ") " << place.width << " x " << place.height;
}

Place placeOf(const RECT& rectangle)
{
    // For example {10, 20, 110, 70} becomes (10, 20) 100 x 50.
    return Place{rectangle.left, rectangle.top, rectangle.right - rectangle.left,
                 rectangle.bottom - rectangle.top};
}

Place placeInParent(HWND control)
{
    RECT place{};
    GetWindowRect(control, &place);
    // The RECT's two corners are mapped together from screen to parent client coordinates.
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return placeOf(place);
}

int listRowCount(HWND list)
{
    return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

std::wstring listCell(HWND list, int row, int column)
{
    // Cell text is limited to 4095 characters; the message returns the count it copied, which the
    // resize keeps.
    std::wstring text(4096, L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    text.resize(
        static_cast<size_t>(SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item))));
    return text;
}

void selectListRow(HWND list, int row)
{
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = 0;
    // Index -1 applies the state to every row, so selection and focus are cleared first and
    // afterwards only the given row holds them; a negative row leaves none selected.
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    if (row < 0)
        return;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
}

std::vector<HWND> threadWindowsOfClass(const wchar_t* name)
{
    struct Search
    {
        const wchar_t* name;
        std::vector<HWND> found;
    } search{name, {}};
    // Only top-level windows of the calling thread are enumerated; the callback keeps the visible
    // ones of the given class and returns TRUE to go on.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM context) {
            auto& search = *reinterpret_cast<Search*>(context);
            if (IsWindowVisible(window) && className(window) == search.name)
                search.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

namespace {

// The timer callback gets no context, so it finds the watcher here; one watcher per thread, the
// newest constructed replacing any earlier one.
thread_local DialogWatcher* t_watcher = nullptr;

void pressKey(HWND target, WPARAM key)
{
    PostMessageW(target, WM_KEYDOWN, key, 1);
    // Key-up lParam: repeat count 1, bit 30 for the key already down, bit 31 for the release.
    PostMessageW(target, WM_KEYUP, key, 1 | (1U << 30) | (1U << 31));
}

} // namespace

DialogWatcher::DialogWatcher(HWND window) : m_window(window)
{
    t_watcher = this;
    // A thread timer with no window fires every 10 ms in whatever loop dispatches this thread's
    // messages, including the modal loops of menus and message boxes.
    m_timer = SetTimer(nullptr, 0, 10, &DialogWatcher::tick);
}

DialogWatcher::~DialogWatcher()
{
    KillTimer(nullptr, m_timer);
    t_watcher = nullptr;
}

void CALLBACK DialogWatcher::tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (t_watcher != nullptr)
        t_watcher->look();
}

void DialogWatcher::look()
{
    // A tick dispatched by a message loop running inside look, such as one in whileMenuOpen,
    // returns at once.
    if (m_handling)
        return;
    m_handling = true;
    // Menus and boxes are handled once each, for as long as they show.
    std::erase_if(m_seen, [](HWND window) { return !IsWindowVisible(window); });
    const auto firstSight = [this](HWND window) {
        if (std::find(m_seen.begin(), m_seen.end(), window) != m_seen.end())
            return false;
        m_seen.push_back(window);
        return true;
    };
    // Menu windows carry the system class #32768.
    for (const HWND menuWindow : threadWindowsOfClass(L"#32768")) {
        const auto menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
        if (menu == nullptr || !firstSight(menuWindow))
            continue;
        SeenMenu seen{};
        RECT place{};
        GetWindowRect(menuWindow, &place);
        seen.topLeft = {place.left, place.top};
        GetCursorPos(&seen.pointer);
        int chosen = -1;
        for (int index = 0; index < GetMenuItemCount(menu); ++index) {
            wchar_t text[128] = {};
            MENUITEMINFOW item{};
            item.cbSize = sizeof item;
            item.fMask = MIIM_STRING | MIIM_FTYPE | MIIM_STATE;
            item.dwTypeData = text;
            item.cch = 128;
            GetMenuItemInfoW(menu, static_cast<UINT>(index), TRUE, &item);
            seen.items.push_back({text, item.fType, item.fState});
            if (!choice.empty() && choice == text)
                chosen = index;
        }
        menus.push_back(seen);
        if (whileMenuOpen)
            whileMenuOpen();
        // The menu's own loop takes the keys of this thread, whichever window they were posted to.
        if (chosen < 0) {
            pressKey(menuWindow, VK_ESCAPE);
        } else {
            // The arrow keys pass over separators.
            for (int index = 0; index <= chosen; ++index) {
                if ((seen.items[static_cast<size_t>(index)].type & MFT_SEPARATOR) == 0)
                    pressKey(menuWindow, VK_DOWN);
            }
            pressKey(menuWindow, VK_RETURN);
        }
    }
    // Message boxes are dialogs of the system class #32770.
    for (const HWND box : threadWindowsOfClass(L"#32770")) {
        if (!firstSight(box))
            continue;
        SeenBox seen{};
        seen.caption = windowText(box);
        seen.text = windowText(GetDlgItem(box, 0xFFFF));
        seen.hasOwner = GetWindow(box, GW_OWNER) != nullptr;
        // A task-modal box disables the tested window while it shows, which this records.
        seen.windowDisabled = IsWindowEnabled(m_window) == FALSE;
        for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
            if (className(child) == L"Button" && IsWindowVisible(child))
                seen.buttons.push_back(windowText(child));
        boxes.push_back(seen);
        // Posting OK dismisses the box; it stays in m_seen until hidden, so a later tick does not
        // record it twice.
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    m_handling = false;
}

void WindowTest::SetUp()
{
    // Each address the window opens is recorded in m_opened and reported as opened.
    m_window = std::make_unique<MainWindow>(m_addresses, [this](const std::wstring& address) {
        m_opened.push_back(address);
        return true;
    });
    ASSERT_TRUE(m_window->create());
    m_window->show();
    SetForegroundWindow(m_window->handle());
    // Waits for the window to be visible and active, since later keyboard input goes to the active
    // window.
    ASSERT_TRUE(pump(
        [this] { return IsWindowVisible(m_window->handle()) && GetActiveWindow() == m_window->handle(); },
        2s));
}

void WindowTest::TearDown()
{
    // The window goes first, then a zero-length pump dispatches what its destruction left queued.
    m_window.reset();
    pumpFor(0ms);
}

void WindowTest::addRow(const char* page, const char* title, const char* link, RowStatus status)
{
    controls().AddResultRow(ResultRow{.page = page, .title = title, .link = link, .status = status});
}

void WindowTest::rightClickInList()
{
    NMITEMACTIVATE click{};
    click.hdr.hwndFrom = list();
    click.hdr.idFrom = static_cast<UINT_PTR>(ControlId::ResultList);
    click.hdr.code = NM_RCLICK;
    // The notification comes as if from the list, with no item index and the cursor position in
    // list client coordinates.
    click.iItem = -1;
    GetCursorPos(&click.ptAction);
    ScreenToClient(list(), &click.ptAction);
    SendMessageW(m_window->handle(), WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
}

} // namespace torvash
