// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

namespace torvash {

/** What a window class is registered with, beyond its procedure and its name. */
struct WindowClassLook
{
    LPCWSTR cursor = IDC_ARROW;
    HBRUSH background = nullptr; // a system colour's brush, which is never deleted
};

/**
 * A top-level window of a class of its own, whose procedure hands each message to the object that made
 * it: `Derived` has `static constexpr const wchar_t* kClassName`, `static WindowClassLook classLook()`
 * and `LRESULT handleMessage(UINT, WPARAM, LPARAM)`, and leaves what it does not use to
 * `DefWindowProcW(handle(), ...)`. The object is found through GWLP_USERDATA from WM_NCCREATE until
 * WM_NCDESTROY, after which `handle()` is null.
 *
 * `Derived`'s destructor calls `destroy()`: once the derived part is gone, the messages DestroyWindow
 * sends would reach an object that no longer exists.
 */
template <typename Derived> class BaseWindow
{
public:
    BaseWindow(const BaseWindow&) = delete;
    BaseWindow& operator=(const BaseWindow&) = delete;

    [[nodiscard]] HWND handle() const { return m_window; }
    /** Until the window has been destroyed. */
    [[nodiscard]] bool isOpen() const { return m_window != nullptr; }

protected:
    BaseWindow() = default;
    ~BaseWindow() = default;

    /** Registers the class at the first window of a process (a later one finds it there) and makes the
     *  window; false when either fails. */
    bool createWindow(const wchar_t* title, DWORD style, DWORD extendedStyle, int left, int top, int width,
                      int height, HWND owner = nullptr)
    {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW known{};
        known.cbSize = sizeof known;
        if (!GetClassInfoExW(instance, Derived::kClassName, &known)) {
            const WindowClassLook look = Derived::classLook();
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = &BaseWindow::windowProcedure;
            windowClass.hInstance = instance;
            windowClass.hCursor = LoadCursorW(nullptr, look.cursor);
            windowClass.hbrBackground = look.background;
            windowClass.lpszClassName = Derived::kClassName;
            if (RegisterClassExW(&windowClass) == 0)
                return false;
        }
        return CreateWindowExW(extendedStyle, Derived::kClassName, title, style, left, top, width, height,
                               owner, nullptr, instance, this) != nullptr;
    }

    /** Destroys the window while it is open; the derived part sees its WM_DESTROY and WM_NCDESTROY. */
    void destroy()
    {
        if (m_window != nullptr)
            DestroyWindow(m_window);
    }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            auto* self = static_cast<BaseWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            self->m_window = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<BaseWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // Messages before WM_NCCREATE (WM_GETMINMAXINFO) come before there is an object to take them.
        if (self == nullptr)
            return DefWindowProcW(window, message, wParam, lParam);
        const LRESULT result = static_cast<Derived*>(self)->handleMessage(message, wParam, lParam);
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            self->m_window = nullptr;
        }
        return result;
    }

    HWND m_window = nullptr;
};

} // namespace torvash
