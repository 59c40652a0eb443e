// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

/*
 * Owners for the handles the window makes. Stock objects (the default GUI font, system brushes) belong
 * to the system and are never put in one of these.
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

inline void deleteGdiObject(HGDIOBJ object) noexcept
{
    DeleteObject(object);
}

inline void closeKernelHandle(HANDLE handle) noexcept
{
    CloseHandle(handle);
}

inline void destroyMenu(HMENU menu) noexcept
{
    DestroyMenu(menu);
}

inline void destroyIcon(HICON icon) noexcept
{
    DestroyIcon(icon);
}

using UniqueHandle = UniqueHandleOf<HANDLE, closeKernelHandle>;
using UniqueMenu = UniqueHandleOf<HMENU, destroyMenu>;
using UniqueIcon = UniqueHandleOf<HICON, destroyIcon>;
using UniqueFont = UniqueHandleOf<HFONT, deleteGdiObject>;
using UniqueBitmap = UniqueHandleOf<HBITMAP, deleteGdiObject>;
using UniquePen = UniqueHandleOf<HPEN, deleteGdiObject>;
using UniqueBrush = UniqueHandleOf<HBRUSH, deleteGdiObject>;

} // namespace torvash
