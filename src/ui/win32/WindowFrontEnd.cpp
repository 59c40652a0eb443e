// SPDX-License-Identifier: MIT
#include "ui/win32/WindowFrontEnd.h"

#include "text/win32/GbkText.h"
#include "ui/MainWindowLayout.h"
#include "ui/win32/MainWindow.h"

#include <string>

namespace torvash {

void WindowFrontEnd::onWindowThread(const std::function<void()>& work)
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

void WindowFrontEnd::carryOut(LPARAM call) const
{
    if (!m_detached)
        (*reinterpret_cast<const std::function<void()>*>(call))();
}

void WindowFrontEnd::detach()
{
    m_detached = true;
}

Text WindowFrontEnd::FieldText(InputField field)
{
    Text text;
    onWindowThread([&] { text = encodeGbkLossy(m_window.fieldText(field)); });
    return text;
}

void WindowFrontEnd::SetRunning(bool running)
{
    onWindowThread([&] { m_window.setRunning(running); });
}

void WindowFrontEnd::ClearResultRows()
{
    onWindowThread([&] { m_window.clearRows(); });
}

void WindowFrontEnd::AddResultRow(const ResultRow& row)
{
    onWindowThread([&] { m_window.appendRow(row); });
}

void WindowFrontEnd::AddResultRows(std::span<const ResultRow> rows)
{
    onWindowThread([&] { m_window.appendRows(rows); });
}

void WindowFrontEnd::ShowProgress(int32_t page)
{
    const std::wstring caption = decodeGbk(progressTitle(page));
    onWindowThread([&] { m_window.setCaption(caption); });
}

void WindowFrontEnd::ShowMessage(TextView text)
{
    const std::wstring message = decodeGbk(text);
    onWindowThread([&] {
        // No owner, and modal for every window of the window's thread, as the run's messages are.
        MessageBoxW(nullptr, message.c_str(), decodeGbk(kMessageCaption).c_str(), MB_OK | MB_TASKMODAL);
    });
}

void WindowFrontEnd::RunEnded(const RunSummary&)
{
    onWindowThread([&] { m_window.setCaption(MainWindow::title()); });
}

} // namespace torvash
