// SPDX-License-Identifier: MIT
#include "ui/win32/WindowControls.h"

#include "run/SearchRun.h"
#include "text/win32/GbkText.h"
#include "ui/win32/MainWindow.h"

#include <string>

namespace torvash {

// Carries a run's front-end calls over to the window's thread. Each operation wraps its work in a
// lambda and passes it to onWindowThread. That function runs the lambda at once when already on
// the window's thread, and otherwise sends kRunCallMessage whose lParam is the lambda's address,
// which carryOut turns back into the call. Once detach has set the flag, neither path runs the
// work, so FieldText then gives empty text.
void WindowControls::onWindowThread(const std::function<void()>& work)
{
    const HWND target = m_target;
    if (m_detached || target == nullptr)
        return;
    if (GetWindowThreadProcessId(target, nullptr) == GetCurrentThreadId()) {
        work();
        return;
    }
    // Returns once the window's thread has carried the call out, or at once when the window is gone.
    SendMessageW(target, kRunCallMessage, 0, reinterpret_cast<LPARAM>(&work));
}

void WindowControls::carryOut(LPARAM call) const
{
    // The flag is checked again here because a message sent before detach may only arrive after
    // it.
    if (!m_detached)
        (*reinterpret_cast<const std::function<void()>*>(call))();
}

void WindowControls::detach()
{
    m_detached = true;
}

Text WindowControls::FieldText(InputField field)
{
    Text text;
    // Capturing `text` by reference holds because onWindowThread returns only after the work has
    // run or been skipped; when skipped, `text` stays empty.
    onWindowThread([&] { text = encodeGbkLossy(m_window.fieldText(field)); });
    return text;
}

void WindowControls::SetRunning(bool running)
{
    onWindowThread([&] { m_window.setRunning(running); });
}

void WindowControls::ClearResultRows()
{
    onWindowThread([&] { m_window.clearRows(); });
}

void WindowControls::AddResultRow(const ResultRow& row)
{
    onWindowThread([&] { m_window.appendRow(row); });
}

void WindowControls::AddResultRows(std::span<const ResultRow> rows)
{
    onWindowThread([&] { m_window.appendRows(rows); });
}

void WindowControls::ShowProgress(int32_t page)
{
    // Built on the calling thread before the hand-over: with kResultPages at 10, page 3 gives the
    // title, a dash, and "3/10".
    const std::wstring caption = std::wstring(MainWindow::kTitle) + L" \u2014 " + std::to_wstring(page) +
                                 L"/" + std::to_wstring(kResultPages);
    onWindowThread([&] { m_window.setCaption(caption); });
}

void WindowControls::ShowMessage(TextView text)
{
    const std::wstring message = decodeGbk(text);
    onWindowThread([&] {
        // No owner, and modal for every window of the window's thread, as the run's messages are.
        MessageBoxW(nullptr, message.c_str(), L"信息：", MB_OK | MB_TASKMODAL);
    });
}

void WindowControls::RunEnded(const RunSummary&)
{
    onWindowThread([&] { m_window.setCaption(MainWindow::kTitle); });
}

} // namespace torvash
