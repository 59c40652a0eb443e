// SPDX-License-Identifier: MIT
// torvash-winscreenshot SITE FILE.png: runs the demo search in the real window against the demo
// marketplace at SITE ("http://127.0.0.1:PORT") and saves a picture of the window, frame included, as
// the screen shows it once the run has ended.
// torvash-winscreenshot --tracker-store STORE FILE.png: the tracker window on the history in STORE.
#include "TrackerShot.h"
#include "stack/SearchStack.h"
#include "system/win32/Win32Handles.h"
#include "text/win32/GbkText.h"
#include "ui/win32/MainWindow.h"
#include "ui/win32/WindowSearchRunner.h"

#include <windows.h>

#include <objidl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// GDI+'s headers use the min and max that NOMINMAX keeps out of windows.h.
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>

namespace {

using namespace torvash;
using Clock = std::chrono::steady_clock;

/** Handles the window's messages, the way the program's loop does, until `done` holds or time is up. */
bool pumpUntil(MainWindow& window, const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!window.translateWindowKeys(message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    return true;
}

/** The screen's pixels where the window stands: what a user sees, tips and frame included. */
UniqueBitmap captureWindow(HWND window)
{
    RECT place{};
    GetWindowRect(window, &place);
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    const HDC screen = GetDC(nullptr);
    const HDC copy = CreateCompatibleDC(screen);
    UniqueBitmap picture(CreateCompatibleBitmap(screen, width, height));
    const HGDIOBJ previous = SelectObject(copy, picture.get());
    const bool copied = BitBlt(copy, 0, 0, width, height, screen, place.left, place.top, SRCCOPY) != FALSE;
    SelectObject(copy, previous);
    DeleteDC(copy);
    ReleaseDC(nullptr, screen);
    return copied ? std::move(picture) : UniqueBitmap();
}

bool savePng(HBITMAP picture, const wchar_t* path)
{
    UINT count = 0;
    UINT size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0)
        return false;
    std::vector<unsigned char> storage(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(storage.data());
    if (Gdiplus::GetImageEncoders(count, size, encoders) != Gdiplus::Ok)
        return false;
    const auto png = std::find_if(encoders, encoders + count, [](const Gdiplus::ImageCodecInfo& encoder) {
        return std::wstring_view(encoder.MimeType) == L"image/png";
    });
    if (png == encoders + count)
        return false;
    Gdiplus::Bitmap bitmap(picture, nullptr);
    return bitmap.Save(path, &png->Clsid, nullptr) == Gdiplus::Ok;
}

int takeScreenshot(const std::wstring& site, const wchar_t* path)
{
    SearchStack stack(SearchStackSettings{.siteRoot = encodeGbkLossy(site)});
    MainWindow window(stack.addresses(), [](const std::wstring&) { return false; });
    if (!window.create()) {
        std::fputs("torvash-winscreenshot: the window cannot be made\n", stderr);
        return 1;
    }
    WindowSearchRunner runner(stack.runSetup(window.controls()));
    window.setSearchStarter([&runner] { runner.StartSearchRun(); });
    window.setClosingStep([&runner] { runner.requestStop(); });
    window.show();
    SetForegroundWindow(window.handle());

    // The keyword whose page 5 always fails: found, absent and failed rows all show.
    SendMessageW(window.control(ControlId::KeywordField), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"绿茶"));
    SendMessageW(window.control(ControlId::SellerField), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L"茶叶旗舰店"));
    SendMessageW(window.control(ControlId::SearchButton), BM_CLICK, 0, 0);
    if (!pumpUntil(
            window, [&runner] { return !runner.running(); }, std::chrono::seconds(60))) {
        std::fputs("torvash-winscreenshot: the search did not end\n", stderr);
        return 1;
    }
    // Nothing selected, so that each row shows its status's own colours; the pointer off the window.
    SetCursorPos(0, 0);
    SetFocus(window.control(ControlId::ResultList));
    RedrawWindow(window.handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pumpUntil(
        window, [] { return false; }, std::chrono::milliseconds(500));

    const UniqueBitmap picture = captureWindow(window.handle());
    if (!picture || !savePng(picture.get(), path)) {
        std::fputs("torvash-winscreenshot: the picture cannot be saved\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const bool tracker = argc == 4 && std::wstring_view(argv[1]) == L"--tracker-store";
    if (argc != 3 && !tracker) {
        std::fputs("usage: torvash-winscreenshot SITE FILE.png\n"
                   "       torvash-winscreenshot --tracker-store STORE FILE.png\n",
                   stderr);
        return 2;
    }
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) {
        std::fputs("torvash-winscreenshot: GDI+ does not start\n", stderr);
        return 1;
    }
    const auto saveWindow = [path = argv[argc - 1]](HWND window) {
        const UniqueBitmap picture = captureWindow(window);
        if (picture && savePng(picture.get(), path))
            return true;
        std::fputs("torvash-winscreenshot: the picture cannot be saved\n", stderr);
        return false;
    };
    const int exitCode =
        tracker ? takeTrackerScreenshot(argv[2], saveWindow) : takeScreenshot(argv[1], argv[2]);
    Gdiplus::GdiplusShutdown(token);
    return exitCode;
}
