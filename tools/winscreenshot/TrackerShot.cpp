// SPDX-License-Identifier: MIT
#include "TrackerShot.h"

#include "stack/HistoryStack.h"
#include "text/win32/Utf8Text.h"
#include "ui/win32/TrackerWindow.h"

#include <chrono>
#include <cstdio>

namespace {

// Handles every queued message until `time` has passed; each round waits up to 10 ms or until
// input arrives, so the loop does not spin while idle.
void pumpFor(std::chrono::milliseconds time)
{
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < deadline) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

} // namespace

int takeTrackerScreenshot(const std::wstring& storeFile, const std::function<bool(HWND)>& save)
{
    using namespace torvash;
    const Win32Utf8Conversion text;
    const std::filesystem::path file(storeFile);
    // The history opener holds `file` and `text` by reference; both are declared before `window`,
    // so they outlive it.
    TrackerSetup setup{.openHistory = [&file, &text] { return openHistoryStore(file, text); },
                       .runCheck = userTrackedCheckRunner(),
                       .text = text};
    // The user's remembered place is neither read nor changed.
    TrackerWindow window(std::move(setup), TrackerWindowOptions{.placementValue = L""});
    if (!window.create()) {
        std::fputs("torvash-winscreenshot: the tracker window cannot be made\n", stderr);
        return 1;
    }
    window.show();
    // At most 3000 rounds of at least 10 ms each, roughly 30 seconds, for the history to finish
    // loading.
    for (int waited = 0; waited < 3000 && window.session()->isLoading(); ++waited)
        pumpFor(std::chrono::milliseconds(10));
    SetForegroundWindow(window.handle());
    // Selects the first keyword only when the history has one; an empty history leaves nothing
    // selected.
    if (TrackerSession* session = window.session(); session != nullptr && !session->summaries().empty())
        window.selectTracked(session->summaries().front().tracked.id);
    // The pointer goes to the screen's corner, away from the window.
    SetCursorPos(0, 0);
    RedrawWindow(window.handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Half a second of message handling lets the selection and redraw paint before `save` reads
    // the screen.
    pumpFor(std::chrono::milliseconds(500));
    return save(window.handle()) ? 0 : 1;
}
