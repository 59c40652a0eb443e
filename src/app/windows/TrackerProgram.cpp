// SPDX-License-Identifier: MIT
#include "TrackerProgram.h"

#include "stack/HistoryStack.h"
#include "text/win32/Utf8Text.h"
#include "ui/win32/TrackerWindow.h"

namespace torvash {

// Parts holds all of the program's state behind the header. `window` stays null until the first
// open. It is declared last, so it is destroyed before `text` and `closed`, which the window's
// setup refers to.
struct TrackerProgram::Parts
{
    Text siteRoot;
    std::function<void()> closed;
    Win32Utf8Conversion text;
    std::unique_ptr<TrackerWindow> window;
};

TrackerProgram::TrackerProgram(Text siteRoot, std::function<void()> closed)
    : m_parts(std::make_unique<Parts>(Parts{std::move(siteRoot), std::move(closed), {}, nullptr}))
{}

TrackerProgram::~TrackerProgram() = default;

// An open window is brought to the front, restored first if minimized. Otherwise a new window is
// built from a fresh setup.
bool TrackerProgram::open(int showCommand)
{
    if (m_parts->window && m_parts->window->isOpen()) {
        if (IsIconic(m_parts->window->handle()))
            ShowWindow(m_parts->window->handle(), SW_RESTORE);
        SetForegroundWindow(m_parts->window->handle());
        return true;
    }
    const Utf8Conversion& text = m_parts->text;
    // The history opener captures a reference to `m_parts->text`, which is valid for as long as
    // Parts lives.
    TrackerSetup setup{.openHistory = [&text] { return openHistoryStore(defaultHistoryFile(), text); },
                       .runCheck = userTrackedCheckRunner(),
                       .siteRoot = m_parts->siteRoot,
                       .text = text};
    m_parts->window.reset(); // the closed one first: one session on the history at a time
    m_parts->window = std::make_unique<TrackerWindow>(std::move(setup));
    if (!m_parts->window->create())
        return false;
    // The closing step is given only to a window that was created. The step is then shown with the
    // caller's show command.
    m_parts->window->setClosingStep(m_parts->closed);
    m_parts->window->show(showCommand);
    return true;
}

void TrackerProgram::track(const Text& keyword, const Text& seller)
{
    // A window that cannot be made leaves the keyword untracked.
    if (open())
        m_parts->window->track(TrackedKeyword{.keyword = keyword, .sellers = {seller}});
}

bool TrackerProgram::translateWindowKeys(MSG& message)
{
    const TrackerWindow* window = m_parts->window.get();
    // Only messages for the tracker window or one of its children go to IsDialogMessageW. Any
    // other message returns false, so the message loop translates and dispatches it as usual.
    if (window == nullptr || !window->isOpen() ||
        (message.hwnd != window->handle() && !IsChild(window->handle(), message.hwnd)))
        return false;
    return IsDialogMessageW(window->handle(), &message) != FALSE;
}

} // namespace torvash
