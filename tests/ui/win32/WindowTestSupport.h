// SPDX-License-Identifier: MIT
#pragma once

#include "run/PageAddressList.h"
#include "ui/win32/MainWindow.h"

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace torvash {

using namespace std::chrono_literals;

/**
 * Handles this thread's messages as the program's loop does, the window's keys first, until
 * `condition` holds or `timeout` passes; whether it held. Sleeps between messages rather than polls.
 */
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               MainWindow* window = nullptr);
void pumpFor(std::chrono::milliseconds time, MainWindow* window = nullptr);

/** A rectangle as the window's description gives places: left, top, width and height. */
struct Place
{
    LONG left;
    LONG top;
    LONG width;
    LONG height;

    friend bool operator==(const Place&, const Place&) = default;
};

void PrintTo(const Place& place, std::ostream* out);
Place placeOf(const RECT& rectangle);

std::wstring windowText(HWND window);
std::wstring className(HWND window);
/** A control's place in its parent's client area. */
Place placeInParent(HWND control);
int listRowCount(HWND list);
/** A cell read back through the list view's own message. */
std::wstring listCell(HWND list, int row, int column);
void selectListRow(HWND list, int row);

/** The visible top-level windows of this thread with the class name, such as "#32768" for menus and
 *  "#32770" for message boxes. */
std::vector<HWND> threadWindowsOfClass(const wchar_t* name);

/**
 * Looks, from a timer of this thread (which also fires inside a menu's or a message box's own loop),
 * for the row menu and for message boxes; records what it saw and closes each: the menu by choosing the
 * item `choice` (or by closing it when `choice` is empty), a message box with its OK button. One watcher
 * at a time.
 */
class DialogWatcher
{
public:
    struct SeenItem
    {
        std::wstring text;
        UINT type;  // MFT_ flags: a string item has none of them
        UINT state; // MFS_ flags: enabled and unchecked has none of them
    };
    struct SeenMenu
    {
        std::vector<SeenItem> items;
        POINT topLeft;
        POINT pointer;
    };
    struct SeenBox
    {
        std::wstring text;
        std::wstring caption;
        std::vector<std::wstring> buttons;
        bool hasOwner;
        bool windowDisabled; // the window was disabled while the box showed: modal for the task
    };

    explicit DialogWatcher(HWND window);
    ~DialogWatcher();
    DialogWatcher(const DialogWatcher&) = delete;
    DialogWatcher& operator=(const DialogWatcher&) = delete;

    std::wstring choice;
    /** Called once a menu is open, before anything is chosen. */
    std::function<void()> whileMenuOpen;
    std::vector<SeenMenu> menus;
    std::vector<SeenBox> boxes;

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD);
    void look();

    HWND m_window;
    UINT_PTR m_timer = 0;
    std::vector<HWND> m_seen;
    bool m_handling = false;
};

/** A window as the program makes it, shown, with an opener that records instead of starting a browser. */
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    HWND control(ControlId id) const { return m_window->control(id); }
    HWND list() const { return control(ControlId::ResultList); }
    RunFrontEnd& controls() { return m_window->controls(); }
    bool pump(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        return pumpUntil(condition, timeout, m_window.get());
    }
    /** Adds a row on the window's thread, where the operations run at once. */
    void addRow(const char* page, const char* title, const char* link, RowStatus status = RowStatus::Found);
    /** The list's right-click, as the list reports it; returns once any menu has closed. */
    void rightClickInList();

    PageAddressList m_addresses;
    std::vector<std::wstring> m_opened;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace torvash
