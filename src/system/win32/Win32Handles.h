// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <oleauto.h>
#include <unknwn.h>
#include <wininet.h>

#include <memory>
#include <type_traits>
#include <utility>

/*
 * Owners for the Win32 handles both Windows folders make, in the shape of WIL's unique_any: each
 * releases its handle with the one call that fits it, on every path. Stock objects (the default GUI
 * font, system brushes and pens) belong to the system and are never put in one of these. Only what a
 * file calls is linked, so the window's files do not import WinINet through this header.
 */
namespace torvash {

template <typename Handle, auto Release> struct HandleReleaser
{
    void operator()(Handle handle) const noexcept
    {
        if (handle != nullptr)
            Release(handle);
    }
};

template <typename Handle, auto Release>
using UniqueHandleOf = std::unique_ptr<std::remove_pointer_t<Handle>, HandleReleaser<Handle, Release>>;

namespace handles {

inline void closeKernelHandle(HANDLE handle) noexcept
{
    CloseHandle(handle);
}

inline void closeInternetHandle(HINTERNET handle) noexcept
{
    InternetCloseHandle(handle);
}

inline void deleteGdiObject(HGDIOBJ object) noexcept
{
    DeleteObject(object);
}

inline void deleteDeviceContext(HDC device) noexcept
{
    DeleteDC(device);
}

inline void destroyMenu(HMENU menu) noexcept
{
    DestroyMenu(menu);
}

inline void destroyIcon(HICON icon) noexcept
{
    DestroyIcon(icon);
}

inline void freeString(BSTR string) noexcept
{
    SysFreeString(string);
}

inline void releaseObject(IUnknown* object) noexcept
{
    object->Release();
}

} // namespace handles

using UniqueHandle = UniqueHandleOf<HANDLE, handles::closeKernelHandle>;
using UniqueInternetHandle = UniqueHandleOf<HINTERNET, handles::closeInternetHandle>;
using UniqueMenu = UniqueHandleOf<HMENU, handles::destroyMenu>;
using UniqueIcon = UniqueHandleOf<HICON, handles::destroyIcon>;
using UniqueFont = UniqueHandleOf<HFONT, handles::deleteGdiObject>;
using UniqueBitmap = UniqueHandleOf<HBITMAP, handles::deleteGdiObject>;
using UniquePen = UniqueHandleOf<HPEN, handles::deleteGdiObject>;
using UniqueBrush = UniqueHandleOf<HBRUSH, handles::deleteGdiObject>;
/** A memory device context of CreateCompatibleDC's. */
using UniqueDc = UniqueHandleOf<HDC, handles::deleteDeviceContext>;
using UniqueBstr = UniqueHandleOf<BSTR, handles::freeString>;
/** One reference to a COM object, given up at scope end. */
template <typename Interface> using UniqueComPtr = UniqueHandleOf<Interface*, handles::releaseObject>;

/**
 * A window's device context from GetDC (the screen's for no window), given back with ReleaseDC to the
 * window it came from: a DC of GetDC's must not go to DeleteDC.
 */
class WindowDc
{
public:
    explicit WindowDc(HWND window) : m_window(window), m_device(GetDC(window)) {}
    ~WindowDc()
    {
        if (m_device != nullptr)
            ReleaseDC(m_window, m_device);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    /** The whole window's context, frame included, from GetWindowDC. */
    static WindowDc ofWholeWindow(HWND window) { return WindowDc(window, GetWindowDC(window)); }

    [[nodiscard]] HDC get() const { return m_device; }
    explicit operator bool() const { return m_device != nullptr; }

private:
    WindowDc(HWND window, HDC device) : m_window(window), m_device(device) {}

    HWND m_window;
    HDC m_device;
};

/**
 * An object selected into a device context, the one it replaced selected back at scope end: a context
 * must not be released or deleted, nor its object deleted, while that object is still selected.
 */
class SelectResult
{
public:
    SelectResult(HDC device, HGDIOBJ object)
        : m_device(device)
        , m_previous(device != nullptr && object != nullptr ? SelectObject(device, object) : nullptr)
    {}
    ~SelectResult()
    {
        if (m_previous != nullptr && m_previous != HGDI_ERROR)
            SelectObject(m_device, m_previous);
    }
    SelectResult(const SelectResult&) = delete;
    SelectResult& operator=(const SelectResult&) = delete;

private:
    HDC m_device;
    HGDIOBJ m_previous;
};

} // namespace torvash
